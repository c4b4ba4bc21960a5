/*
 * Turns the street, zone and zone price tables into INSERT statements and saves them as a script
 * file. The dialog collects the parts and the file name; OK runs OkClick, which has ExportSqlLines
 * read the ticked tables into memory and only then opens the file. Text and Number render single
 * values as SQL literals, so the statement builders just join them with commas.
 */
#include "desktop/geography/export_data.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/dialogs/file_dialogs.h"

namespace dorvik::desktop {

namespace {

// A text between quotes, an empty one for NULL (the layer's reading of a NULL text).
QString Text(const db::Value& v) {
    return SqlQuote(QString::fromStdString(v.asText()));
}

// Gives a literal that does not depend on the user's locale: QString::number uses the C locale, so
// 12.5 is not written as 12,5, which would read as two values inside the VALUES list.
QString Number(const db::Value& v) {
    switch (v.type()) {
        case db::Type::Null:
            return QStringLiteral("NULL");
        case db::Type::Int:
        case db::Type::Bool:
            return QString::number(v.asInt());
        case db::Type::Currency:
            return QString::fromStdString(v.asCurrency().ToString());
        default:
            // Up to 15 significant digits, which a double is sure to hold, so 0.1 comes out as 0.1
            // without binary rounding noise; very large or small values switch to the exponent
            // form.
            return QString::number(v.asDouble(), 'g', 15);
    }
}

}  // namespace

QStringList ExportSqlLines(db::Connection& c, bool streets, bool zones, bool ranges) {
    QStringList out;
    if (streets) {
        db::Recordset rs = c.query("SELECT * FROM COD_STREET");
        for (rs.first(); !rs.eof(); rs.next())
            out << QStringLiteral("INSERT INTO COD_STREET (NAME_STREET,POST_INDEX,ZONE) VALUES(") +
                       Text(rs["NAME_STREET"]) + QLatin1Char(',') + Text(rs["POST_INDEX"]) +
                       QLatin1Char(',') + Number(rs["ZONE"]) + QStringLiteral(");");
    }
    if (zones) {
        // A zone with UNIKEY 3 and the name Центр gives INSERT INTO ZONE (UNIKEY,NAMEZONE)
        // VALUES(3,'Центр'); the key is written out, so the target gets the same zone numbers.
        db::Recordset rs = c.query("SELECT * FROM ZONE");
        for (rs.first(); !rs.eof(); rs.next())
            out << QStringLiteral("INSERT INTO ZONE (UNIKEY,NAMEZONE) VALUES(") + Number(rs["UNIKEY"]) +
                       QLatin1Char(',') + Text(rs["NAMEZONE"]) + QStringLiteral(");");
    }
    if (ranges) {
        db::Recordset rs = c.query("SELECT * FROM ZONERANGE");
        for (rs.first(); !rs.eof(); rs.next())
            out << QStringLiteral("INSERT INTO ZONERANGE (ZONEFROM,ZONETO,PRICE) VALUES(") +
                       Number(rs["ZONEFROM"]) + QLatin1Char(',') + Number(rs["ZONETO"]) + QLatin1Char(',') +
                       Number(rs["PRICE"]) + QStringLiteral(");");
    }
    return out;
}

TFormExportData::TFormExportData(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormExportData"));
    setWindowTitle(QStringLiteral("Экпорт данных"));
    auto* v = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Выберите что выгружать"), this);
    header->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(header);
    Streets = new QCheckBox(QStringLiteral("улицы и объекты"), this);
    Zones = new QCheckBox(QStringLiteral("зоны города"), this);
    Ranges = new QCheckBox(QStringLiteral("расстояния между зонами"), this);
    for (QCheckBox* b : {Streets, Zones, Ranges}) v->addWidget(b);
    v->addWidget(new QLabel(QStringLiteral("Имя файла:"), this));
    auto* file = new QHBoxLayout;
    FileName = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = ChooseSaveFile(this, QString(), FileName->text(),
                                         QStringLiteral("Файлы скриптов (*.sql);;Все файлы (*.*)"));
        // An empty answer means that no file was chosen; the name already typed stays.
        if (!f.isEmpty())
            FileName->setText(f);
    });
    file->addWidget(FileName, 1);
    file->addWidget(browse);
    v->addLayout(file);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        OkClick();
        accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(box);
}

void TFormExportData::OkClick() {
    if (FileName->text().isEmpty())
        return;
    // Asked before anything is opened, because Truncate below would already wipe an existing file.
    if (RefuseDatabaseFile(this, FileName->text()))
        return;
    QStringList lines;
    // The lines are collected before the file is touched, so a failed query leaves an existing
    // file as it was.
    if (!DbLink().Guard(QStringLiteral("TFormExportData.OK"), [&] {
            lines = ExportSqlLines(DbLink().conn(), Streets->isChecked(), Zones->isChecked(),
                                   Ranges->isChecked());
        }))
        return;
    TWrittenFile f(FileName->text());
    // Opened without the Text flag, so the explicit CR LF pairs below are not translated again.
    // With no box ticked the file is still created, empty.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        UiService().message(this, QStringLiteral("Ошибка"), f.errorString(), Ui::Error, Ui::Ok);
        return;
    }
    for (const QString& l : lines) f.write(l.toUtf8() + "\r\n");
}

}  // namespace dorvik::desktop
