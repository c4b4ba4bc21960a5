// The report's windows: print preview, template designer, and the printing helpers the
// list screens and the main window call.
#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/reports/report_engine.h"
#include "desktop/reports/report_forms.h"

namespace dorvik::desktop::reports {

// Expands the template once just to catch a ReportError early, then opens a modal preview whose
// pages are drawn by renderTo() whenever the dialog asks for them. showDesigner() calls this too,
// so the parent can be either a list window or the designer itself.
void Report::showPreview(QWidget* parent) {
    // A template error shows before the preview would open on nothing.
    try {
        (void)expand();
    } catch (const ReportError& e) {
        UiService().message(parent, QStringLiteral("Ошибка"), QString::fromUtf8(e.what()), Ui::Error, Ui::Ok);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(name);
    printer.setCreator(author);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("ReportPreview"));
    dialog.setWindowTitle(title().isEmpty() ? QStringLiteral("Предварительный просмотр") : title());
    dialog.resize(900, 700);
    // Qt emits paintRequested for the first layout, after a change of page settings and again for
    // the actual printing, so this handler can run several times per preview. It captures this and
    // parent directly, which holds because exec() below blocks until the dialog is gone.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this, parent](QPrinter* p) {
        // Printing to a file named in the print dialog: the painter would truncate it first.
        if (!p->outputFileName().isEmpty() && RefuseDatabaseFile(parent, p->outputFileName()))
            return;
        // The early expand() does not cover errors raised while rendering, and an exception must
        // not leave a slot called by Qt's event loop, so it is turned into a message here.
        try {
            renderTo(*p);
        } catch (const ReportError& e) {
            UiService().message(parent, QStringLiteral("Ошибка"), QString::fromUtf8(e.what()), Ui::Error,
                                Ui::Ok);
        }
    });
    // The report's PDF export beside printing: the file takes the report's title and author,
    // on A4 whatever printer the print dialog would pick.
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        QAction* pdf = bar->addAction(QStringLiteral("PDF"));
        pdf->setObjectName(QStringLiteral("ExportPdf"));
        pdf->setToolTip(QStringLiteral("Экспорт в PDF"));
        QObject::connect(pdf, &QAction::triggered, &dialog, [this, &dialog] {
            // A slash in the title would be read as a folder separator in the suggested path, so
            // it becomes an underscore: a title "Смена 1/2" is offered as "Смена 1_2.pdf". A
            // report without a title is offered as "Отчет.pdf".
            QString suggested = title().isEmpty() ? QStringLiteral("Отчет") : title();
            suggested.replace(QLatin1Char('/'), QLatin1Char('_'));
            const QString path =
                ChooseSaveFile(&dialog, QStringLiteral("Экспорт в PDF"), suggested + QStringLiteral(".pdf"),
                               QStringLiteral("Файлы PDF (*.pdf)"), QStringLiteral("pdf"));
            if (path.isEmpty())
                return;
            QString error;
            if (!exportPdf(path, &error))
                UiService().message(
                    &dialog, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось сохранить файл ") + path + QStringLiteral(": ") + error,
                    Ui::Error, Ui::Ok);
        });
    }
    UiService().exec(dialog);
}

// Edits templateText with the source on the left and the expanded HTML on the right. Refresh and
// preview copy the editor into the report without touching the disk; only the save button writes
// the file. Closing therefore leaves the file as it was, though templateText may already hold the
// edited text.
void Report::showDesigner(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ReportDesigner"));
    dialog.setWindowTitle(QStringLiteral("Конструктор отчетов: ") + (fileName.isEmpty() ? name : fileName));
    dialog.resize(1100, 700);
    auto* lay = new QVBoxLayout(&dialog);
    auto* split = new QSplitter(&dialog);
    auto* editor = new QPlainTextEdit(split);
    editor->setObjectName(QStringLiteral("TemplateEdit"));
    editor->setPlainText(templateText);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* view = new QTextBrowser(split);
    view->setObjectName(QStringLiteral("TemplateView"));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    lay->addWidget(split, 1);
    auto* status = new QLabel(&dialog);
    status->setObjectName(QStringLiteral("TemplateStatus"));
    lay->addWidget(status);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* refresh = buttons->addButton(QStringLiteral("Обновить"), QDialogButtonBox::ActionRole);
    QPushButton* preview =
        buttons->addButton(QStringLiteral("Предварительный просмотр"), QDialogButtonBox::ActionRole);
    QPushButton* save = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    save->setObjectName(QStringLiteral("SaveTemplate"));
    lay->addWidget(buttons);

    auto update = [this, editor, view, status] {
        templateText = editor->toPlainText();
        // When expansion fails, the view keeps the last good result and the status line shows the
        // error. The next successful expansion clears that line.
        try {
            view->setHtml(expand());
            status->setText(QString());
        } catch (const ReportError& e) {
            status->setText(QString::fromUtf8(e.what()));
        }
    };
    QObject::connect(refresh, &QPushButton::clicked, &dialog, update);
    QObject::connect(preview, &QPushButton::clicked, &dialog, [this, update, &dialog] {
        // The editor's text has to reach templateText first, since showPreview() expands the
        // report's own template and not what is on the screen.
        update();
        showPreview(&dialog);
    });
    QObject::connect(save, &QPushButton::clicked, &dialog, [this, editor, &dialog] {
        templateText = editor->toPlainText();
        // A template without a file name cannot be saved, and it gets the same message as a failed
        // write. The dialog stays open in both cases, so the edited text is not lost. The template
        // is not expanded here, so one with errors can still be stored.
        if (fileName.isEmpty() || !saveToFile(fileName)) {
            UiService().message(&dialog, QStringLiteral("Ошибка"),
                                QStringLiteral("Не удалось сохранить шаблон ") + fileName, Ui::Error, Ui::Ok);
            return;
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    update();
    UiService().exec(dialog);
}

void Report::show(QWidget* parent, bool designMode) {
    if (designMode)
        showDesigner(parent);
    else
        showPreview(parent);
}

namespace {

// Every report reaches the database's own datasets through the program's connection.
void Connect(Report& r) {
    r.setDatasetSource([](db::Call& call) { return DbLink().conn().open(call); });
    r.setVariable(QStringLiteral("CurrentUserUniKey"),
                  db::Value(static_cast<long long>(Session().user.CurrentUserUniKey)));
}

}  // namespace

// Returns the bare file name, or an empty string when nothing was chosen; PrintList() stops on the
// empty one. Design mode is passed on as the permission to create a new template.
QString PickTemplate(QWidget* owner, const QString& folder) {
    TFormReports picker(owner);
    return picker.SelectReport(ReportFolder(folder), QStringLiteral("*.fr3"), ReportDesignMode());
}

void PrintTemplate(QWidget* owner, const QString& folder, const QString& file, const QString& reportName,
                   const QString& author, std::map<QString, db::Recordset> datasets,
                   const std::map<QString, db::Value>& variables) {
    Report r;
    // Folder and file are joined with nothing between them, so the path from ReportFolder() must
    // already end with a separator.
    r.loadFromFile(ReportFolder(folder) + file);
    r.name = reportName;
    r.author = author;
    Connect(r);
    // The caller's variables go in after Connect() has set CurrentUserUniKey, and everything is in
    // place before show(), which expands the template straight away.
    for (const auto& [k, v] : variables) r.setVariable(k, v);
    for (auto& [k, rs] : datasets) r.setDataset(k, std::move(rs));
    r.show(owner, ReportDesignMode());
}

void PrintList(QWidget* owner, const QString& folder, const db::Recordset& rows,
               const std::map<QString, db::Value>& variables, std::map<QString, db::Recordset> more) {
    const QString file = PickTemplate(owner, folder);
    if (file.isEmpty())
        return;
    // The list's rows are what templates read as DSQ; an entry of that name already in `more` is
    // replaced. The file name then doubles as the report's name.
    more[QStringLiteral("DSQ")] = rows;
    PrintTemplate(owner, folder, file, file, QStringLiteral("ДОРВИК"), std::move(more), variables);
}

void PrintStandard(QWidget* owner, const QString& file, const QString& reportName,
                   std::map<QString, db::Recordset> datasets, const std::map<QString, db::Value>& variables) {
    PrintTemplate(owner, QStringLiteral("Standard"), file, reportName, QStringLiteral("ДОРВИК"),
                  std::move(datasets), variables);
}

}  // namespace dorvik::desktop::reports
