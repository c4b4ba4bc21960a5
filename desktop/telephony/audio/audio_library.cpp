/*
 * Lets an operator keep a library of recorded WAV phrases in the database and pick one of them by
 * key. PickAudioPhrase builds the library dialog, fills it through InitForm and returns the key of
 * the selected row. Each editing command sends one P_AudioFiles operation code per database call,
 * then Reload refreshes the grid and the quick-search box together. New and Update share a small
 * card dialog for a phrase's name and digit mark, while sound bytes pass through a format check
 * before they are stored. Playback goes the other way: the stored bytes are written to a temporary
 * file that the dialog owns.
 */
#include "desktop/telephony/audio/audio_library.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "database/procedures/codes/P_AudioFiles.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/outside_programs.h"
#include "desktop/core/dialogs/file_dialogs.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/telephony/audio/wav_check.h"
#include "desktop/telephony/sound.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

// The position of a word in this list is what the dialogs store as @Digit, not the number it
// names: "одна" and "две" have entries of their own, so "три" is at 5 and "десять" at 12.
// Inserting or reordering words would change the meaning of rows already saved; appending at the
// end would not.
const QStringList& NumberWords() {
    static const QStringList words = {
        QStringLiteral("ноль"),         QStringLiteral("один"),         QStringLiteral("одна"),
        QStringLiteral("две"),          QStringLiteral("два"),          QStringLiteral("три"),
        QStringLiteral("четыре"),       QStringLiteral("пять"),         QStringLiteral("шесть"),
        QStringLiteral("семь"),         QStringLiteral("восемь"),       QStringLiteral("девять"),
        QStringLiteral("десять"),       QStringLiteral("одиннадцать"),  QStringLiteral("двенадцать"),
        QStringLiteral("тринадцать"),   QStringLiteral("четырнадцать"), QStringLiteral("пятнадцать"),
        QStringLiteral("шестнадцать"),  QStringLiteral("семнадцать"),   QStringLiteral("восемнадцать"),
        QStringLiteral("девятнадцать"), QStringLiteral("двадцать"),     QStringLiteral("тридцать"),
        QStringLiteral("сорок"),        QStringLiteral("пятьдесят"),    QStringLiteral("шестьдесят"),
        QStringLiteral("семьдесят"),    QStringLiteral("восемьдесят"),  QStringLiteral("девяносто"),
        QStringLiteral("сто"),          QStringLiteral("двести"),       QStringLiteral("триста"),
        QStringLiteral("четыреста"),    QStringLiteral("пятьсот"),      QStringLiteral("шестьсот"),
        QStringLiteral("семьсот"),      QStringLiteral("восемьсот"),    QStringLiteral("девятьсот"),
        QStringLiteral("тысяч"),        QStringLiteral("тысяча"),       QStringLiteral("тысячи"),
        QStringLiteral("миллион"),      QStringLiteral("миллиона"),     QStringLiteral("миллионов"),
        QStringLiteral("миллиард"),     QStringLiteral("миллиарда"),    QStringLiteral("миллиардов"),
        QStringLiteral("триллион"),     QStringLiteral("триллиона"),    QStringLiteral("триллионов"),
        QStringLiteral("квадриллион"),  QStringLiteral("квадриллиона"), QStringLiteral("квадриллионов"),
        QStringLiteral("квинтиллион"),  QStringLiteral("квинтиллиона"), QStringLiteral("квинтиллионов")};
    return words;
}

// ---- one phrase's card ----

TFormAddAudioFile::TFormAddAudioFile(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAddAudioFile"));
    setWindowTitle(QStringLiteral("Аудио файл"));
    AudioName = new QLineEdit(this);
    AudioName->setObjectName(QStringLiteral("AudioName"));
    AudioName->setMaxLength(128);
    FileName = new QLineEdit(this);
    FileName->setObjectName(QStringLiteral("FileName"));
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("FileNameButton"));
    browse->setText(QStringLiteral("..."));
    // The picker is kept in a member and looked up at each click, so assigning another function to
    // chooseFile changes what the button does without touching the connection.
    chooseFile = [this] {
        return ChooseOpenFile(this, QString(), QString(),
                              QStringLiteral("WAV files (*.wav);;All files (*.*)"));
    };
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString f = chooseFile();
        // An empty result means no file was picked, and the path already in the field stays.
        if (!f.isEmpty())
            FileName->setText(f);
    });
    isDigit = new QCheckBox(QStringLiteral("в этом аудио файле записана цифра или число"), this);
    isDigit->setObjectName(QStringLiteral("isDigit"));
    Digit = new QComboBox(this);
    Digit->setObjectName(QStringLiteral("Digit"));
    Digit->addItems(NumberWords());
    // The toggled signal fires only on a change, so the disabled state that matches an unticked
    // box has to be set by hand here.
    Digit->setEnabled(false);
    connect(isDigit, &QCheckBox::toggled, Digit, &QWidget::setEnabled);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so Update can
    // preselect a word without running this. A name already typed is kept; with a blank name,
    // choosing row 12 fills in "десять".
    connect(Digit, &QComboBox::activated, this, [this](int i) {
        if (AudioName->text().isEmpty())
            AudioName->setText(NumberWords().value(i));
    });

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(FileName, 1);
    fileRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Описание аудио файла"), AudioName);
    form->addRow(QStringLiteral("Путь к файлу на диске:"), fileRow);
    form->addRow(isDigit);
    form->addRow(QStringLiteral("цифра или число, воспроизводимая в файле:"), Digit);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(OkCancelButtons(this));
    resize(520, sizeHint().height());
}

// Both accepting and rejecting a QDialog end in done(), so returning before the base call keeps
// the card open with its contents intact. The path is required only while its field is enabled,
// which is how Update, having disabled it, gets past this check. A path of spaces counts as empty,
// and Cancel is never blocked.
void TFormAddAudioFile::done(int r) {
    if (r == QDialog::Accepted && FileName->isEnabled() && FileName->text().trimmed().isEmpty()) {
        UiService().message(this, QStringLiteral("Ошибка"),
                            QStringLiteral("Не введено наименование файла на диске! "), Ui::Error, Ui::Ok);
        return;
    }
    QDialog::done(r);
}

// ---- the library ----

TFormAudioFiles::TFormAudioFiles(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAudioFiles"));
    setWindowTitle(QStringLiteral("Библиотека аудио файлов"));
    List = new ListFrame(this);
    List->setObjectName(QStringLiteral("AudioFilesList"));
    List->logName = QStringLiteral("TFormAudioFiles");
    List->procedure = "P_AudioFiles";
    List->listCode = proc::P_AudioFiles::List;
    List->defaultOrder = QStringLiteral(" ORDER BY AudioName");
    GridColumn digit("isDigit", QStringLiteral("Ц"), 24, Qt::AlignCenter);
    digit.mark = true;
    GridColumn changed("DateUpdate", QStringLiteral("Изменено"), 130);
    changed.datePattern = QStringLiteral("dd.MM.yyyy hh:mm");
    List->model->setColumns({{"UniKey", QStringLiteral("Ключ"), 50, Qt::AlignRight | Qt::AlignVCenter},
                             {"AudioName", QStringLiteral("Фраза"), 300},
                             digit,
                             changed});
    List->model->applyWidths(List->MainGrid);
    List->useGridLayout(QStringLiteral("FormAudioFiles"), QStringLiteral("аудио файлов"));
    // The library's own reload keeps the quick-search list in step with the grid.
    disconnect(List->action(QStringLiteral("Refresh")), nullptr, List, nullptr);
    // Reload() already calls List->Refresh(), so the list's own handlers for this action are
    // dropped first; otherwise one click would run them as well as this one.
    connect(List->action(QStringLiteral("Refresh")), &QAction::triggered, this, [this] { Reload(); });
    List->addAction(QStringLiteral("New"), QStringLiteral("Добавить"), QStringLiteral("AudioFilesNew"), true,
                    [this] { New(); });
    List->addAction(QStringLiteral("Update"), QStringLiteral("Изменить"), QStringLiteral("AudioFilesUp"),
                    true, [this] { Update(); });
    List->addAction(QStringLiteral("Delete"), QStringLiteral("Удалить"), QStringLiteral("AudioFilesDel"),
                    true, [this] { Delete(); });
    List->addAction(QStringLiteral("Replace"), QStringLiteral("Заменить файл"),
                    QStringLiteral("AudioFilesReplace"), true, [this] { ReplaceFile(); });
    List->addAction(QStringLiteral("LoadFromFolder"), QStringLiteral("Загрузить из папки"),
                    QStringLiteral("AudioFilesLoad"), true, [this] { LoadFromFolder(); });
    List->addAction(QStringLiteral("Play"), QStringLiteral("Воспроизвести"), QString(), false,
                    [this] { Play(); });
    connect(List->MainGrid, &QTableView::doubleClicked, this, [this] {
        // A double click does not pass through the action, so its state is tested here. Without
        // the test, a user for whom "Update" is hidden or disabled could still open the card.
        if (QAction* a = List->action(QStringLiteral("Update")); a->isVisible() && a->isEnabled())
            Update();
    });

    QuickSearch = new QComboBox(this);
    QuickSearch->setObjectName(QStringLiteral("QuickSearch"));
    QuickSearch->setEditable(true);
    // Typed text must not become an entry: it would carry no key, and toLongLong() on its empty
    // data would give 0.
    QuickSearch->setInsertPolicy(QComboBox::NoInsert);
    // Each entry carries its row's UniKey as item data, so the jump works by key and does not
    // depend on the order in which the grid is sorted.
    connect(QuickSearch, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            List->locate(QuickSearch->itemData(i).toLongLong());
    });

    // Turns the success flag and output argument of BrowseForFolder into one value, where an empty
    // string means that no folder was chosen.
    chooseFolder = [this] {
        QString folder;
        return BrowseForFolder(QStringLiteral("Загрузить из папки"), this, folder) ? folder : QString();
    };
    chooseFile = [this] {
        return ChooseOpenFile(this, QStringLiteral("Загрузить аудио файл"), QDir::currentPath(),
                              QStringLiteral("Аудио файлы (*.wav);;Все файлы (*.*)"));
    };

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Введите начало фразы для быстрого поиска:"), this));
    search->addWidget(QuickSearch, 1);
    auto* note = new QLabel(QString::fromUtf8(kWavFormatNote), this);
    note->setObjectName(QStringLiteral("FormatNote"));
    note->setStyleSheet(QStringLiteral("color: #a00000"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addLayout(search);
    v->addWidget(List, 1);
    v->addWidget(note);
    v->addWidget(buttons);
    resize(860, 560);
}

// An empty played_ means this dialog has not started a sound, so the player is left alone.
// Otherwise playback stops before the file is removed, because a file still held open by the
// player may refuse deletion, as on Windows.
TFormAudioFiles::~TFormAudioFiles() {
    if (!played_.isEmpty()) {
        SoundPlayer().Stop();
        QFile::remove(played_);
    }
}

// Must be called after construction, since the constructor only builds the widgets and loads no
// rows. The preselected row is located last because it can be found only once Reload has filled
// the list; a preselect of 0 means no preference.
void TFormAudioFiles::InitForm(long long preselect) {
    List->applyRights();
    List->loadGridLayout();
    Reload();
    if (preselect)
        List->locate(preselect);
}

// If the refresh fails, the quick-search box keeps its former entries and the caller gets false.
bool TFormAudioFiles::Reload() {
    if (!List->Refresh())
        return false;
    fillQuickSearch();
    return true;
}

void TFormAudioFiles::fillQuickSearch() {
    QuickSearch->clear();
    // The same rows by name, whatever order the grid shows.
    std::vector<std::pair<QString, long long>> rows;
    for (int i = 0; i < List->model->rowCount(); ++i)
        rows.emplace_back(QString::fromStdString(List->valueAt(i, "AudioName").asText()),
                          List->valueAt(i, "UniKey").asInt());
    // Only names are compared, in the order of the user's locale. Phrases with equal names may
    // come out in either order, but each pair keeps its own key, so every entry still leads to the
    // right row.
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first.localeAwareCompare(b.first) < 0; });
    for (const auto& [name, key] : rows) QuickSearch->addItem(name, key);
    // Adding the first item to an empty combo box selects it; resetting to -1 leaves the box
    // blank, ready for typing.
    QuickSearch->setCurrentIndex(-1);
}

// Checks the format first and reads the bytes only if that passes; an empty reason stands for
// success throughout. On false the user has already seen the message, so callers simply return,
// and body must not be used. The subject is printed under the reason to show which phrase or file
// failed.
bool TFormAudioFiles::readChecked(const QString& path, const QString& subject, QByteArray& body) {
    QString reason = CheckWavFile(path);
    if (reason.isEmpty()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            body = f.readAll();
        // readAll() has no way to report an error in its result, so a read that broke off midway
        // is caught through error(), and a failed open through isOpen().
        if (!f.isOpen() || f.error() != QFile::NoError)
            reason = QStringLiteral("Ошибка чтения файла.");
    }
    if (reason.isEmpty())
        return true;
    UiService().message(this, QStringLiteral("Ошибка"), reason + QStringLiteral("\r\n") + subject, Ui::Error,
                        Ui::Ok);
    return false;
}

void TFormAudioFiles::New() {
    TFormAddAudioFile card(this);
    card.setWindowTitle(QStringLiteral("Новый аудио файл"));
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    QByteArray body;
    if (!readChecked(card.FileName->text(), card.AudioName->text(), body))
        return;
    db::Call c("P_AudioFiles");
    // @Digit takes the row index in NumberWords, so a ticked "десять" is sent as 12. With the box
    // unticked, 0 is sent whatever row the combo still shows. Since 0 is also the index of "ноль",
    // @Digit means something only together with @isDigit.
    c.set("@R", proc::P_AudioFiles::Add)
        .set("@AudioName", card.AudioName->text().toStdString())
        .set("@FileBody", db::Blob{body.toStdString()})
        .set("@isDigit", card.isDigit->isChecked())
        .set("@Digit", card.isDigit->isChecked() ? card.Digit->currentIndex() : 0);
    // The list is reloaded only after a successful write; on failure the grid stays as it was.
    if (List->write(c, false, false))
        Reload();
}

// Changes the name and the digit mark only; the sound itself is replaced by ReplaceFile. An empty
// list ends the method at once, as there is no current row to fill the card from.
void TFormAudioFiles::Update() {
    if (List->model->recordset().empty())
        return;
    TFormAddAudioFile card(this);
    card.setWindowTitle(QStringLiteral("Изменение параметров аудио файла"));
    card.AudioName->setText(QString::fromStdString(List->currentValue("AudioName").asText()));
    // When the stored flag is set, this emits toggled, which enables the word list; the index
    // restored next is the one New or an earlier Update saved.
    card.isDigit->setChecked(List->currentValue("isDigit").asBool());
    card.Digit->setCurrentIndex(List->currentValue("Digit").asInt32());
    // Disabling the field does more than block typing: done() reads the enabled state to decide
    // whether a path is required, so without this line the card could not be accepted with its
    // path left blank.
    card.FileName->setEnabled(false);
    card.findChild<QToolButton*>(QStringLiteral("FileNameButton"))->setEnabled(false);
    if (UiService().exec(card) != QDialog::Accepted)
        return;
    db::Call c("P_AudioFiles");
    c.set("@R", proc::P_AudioFiles::Save)
        .set("@UniKey", currentKey())
        .set("@AudioName", card.AudioName->text().toStdString())
        .set("@isDigit", card.isDigit->isChecked())
        .set("@Digit", card.isDigit->isChecked() ? card.Digit->currentIndex() : 0);
    if (List->write(c, false, false))
        Reload();
}

void TFormAudioFiles::Delete() {
    if (List->model->recordset().empty())
        return;
    // The key is taken once, so the usage check and the deletion are sure to refer to the same
    // row.
    const long long key = currentKey();
    db::Call used("P_AudioFiles");
    used.set("@R", proc::P_AudioFiles::UsedBy).set("@AudioFile", key).out("@UniKey");
    // If the usage check itself fails, nothing is deleted, because it is then unknown whether
    // templates need the phrase.
    if (!DbLink().Guard(QStringLiteral("TFormAudioFiles.Delete"), [&] { DbLink().conn().execute(used); }))
        return;
    // A null output key means no template uses the phrase, and the question is skipped. Otherwise
    // any answer but Yes leaves the row in place.
    if (!used.get("@UniKey").isNull() &&
        UiService().message(this, QStringLiteral("DORVIK предупреждение"),
                            QStringLiteral("Аудиофайл используется в шаблонах! Удалить?"), Ui::Question,
                            Ui::YesNo) != Ui::Yes)
        return;
    db::Call c("P_AudioFiles");
    c.set("@R", proc::P_AudioFiles::Delete).set("@UniKey", key);
    List->write(c, false, false);
    Reload();
}

void TFormAudioFiles::ReplaceFile() {
    if (List->model->recordset().empty())
        return;
    const QString path = chooseFile();
    if (path.isEmpty())
        return;
    QByteArray body;
    // The path serves as the message subject too, because no phrase name is entered on this route.
    // The call below sends just the key and the new bytes, with no name or digit parameters.
    if (!readChecked(path, path, body))
        return;
    db::Call c("P_AudioFiles");
    c.set("@R", proc::P_AudioFiles::ReplaceBody)
        .set("@UniKey", currentKey())
        .set("@FileBody", db::Blob{body.toStdString()});
    if (List->write(c, false, false))
        Reload();
}

// The question about clearing comes first, but nothing is deleted until a folder has been chosen.
// A file that fails the check or cannot be opened is skipped, whereas a database error ends the
// loop. The summary and Reload run in every case.
void TFormAudioFiles::LoadFromFolder() {
    const bool clearFirst =
        UiService().message(this, QStringLiteral("DORVIK загрузка аудиофайлов из каталога"),
                            QStringLiteral("Удалить перед загрузкой все аудиофайлы из базы данных DORVIK?\r\n"
                                           "Предупреждение: при этом все шаблоны будут сброшены!"),
                            Ui::Question, Ui::YesNo) == Ui::Yes;
    const QString folder = chooseFolder();
    int found = 0, loaded = 0;
    if (!folder.isEmpty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool ok = true;
        if (clearFirst) {
            db::Call all("P_AudioFiles");
            all.set("@R", proc::P_AudioFiles::DeleteAll);
            ok = DbLink().Guard(QStringLiteral("TFormAudioFiles.LoadFromFolder"),
                                [&] { DbLink().conn().execute(all); });
        }
        const QDir dir(folder);
        // A failed clearing gives an empty name list, so new phrases are not added on top of the
        // old ones. QDir matches the filter without regard to case, so "A.WAV" is found too;
        // subfolders are not searched.
        const QStringList names =
            ok ? dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name) : QStringList();
        for (const QString& name : names) {
            // Counts files reached, not files present. If one of five is rejected, the summary
            // says 4 из 5; if the database call for the third of five fails after two successes,
            // it says 2 из 3.
            ++found;
            const QString path = dir.filePath(name);
            const QString reason = CheckWavFile(path);
            // Rejected files go to the log instead of a message box, so one bad file does not halt
            // a long load.
            if (!reason.isEmpty()) {
                LogLine(QStringLiteral("TFormAudioFiles.LoadFromFolder: ") + path + QLatin1Char(' ') +
                        reason);
                continue;
            }
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray body = f.readAll();
            QString phrase = name;
            phrase.remove(QLatin1Char('.') + QFileInfo(name).suffix());
            db::Call c("P_AudioFiles");
            c.set("@R", proc::P_AudioFiles::AddFromFolder)
                .set("@AudioName", phrase.toStdString())
                .set("@FileBody", db::Blob{body.toStdString()})
                .set("@isDigit", false)
                .set("@Digit", 0);
            // Phrases stored before a failing call are not removed here, and they remain in the
            // loaded count.
            if (!DbLink().Guard(QStringLiteral("TFormAudioFiles.LoadFromFolder"),
                                [&] { DbLink().conn().execute(c); }))
                break;
            ++loaded;
        }
        // Qt stacks override cursors, so each set needs its own restore. The loop is left by break
        // rather than return so that this line is still reached, and the summary then appears with
        // the normal cursor.
        QApplication::restoreOverrideCursor();
    }
    UiService().message(this, QStringLiteral("DORVIK загрузка аудиофайлов из каталога"),
                        QStringLiteral("WAV файлов загружено: ") + QString::number(loaded) +
                            QStringLiteral(" из ") + QString::number(found),
                        Ui::Info, Ui::Ok);
    // Needed even when nothing was loaded, since the clearing step may have removed the rows the
    // grid still shows.
    Reload();
}

// Fetches the sound bytes by key with a separate call, writes them to a new temporary file and
// hands its name to the player. Until those bytes have arrived, a sound already playing is left
// undisturbed.
void TFormAudioFiles::Play() {
    if (List->model->recordset().empty())
        return;
    db::Recordset rows;
    db::Call c("P_AudioFiles");
    c.set("@R", proc::P_AudioFiles::FileBody).set("@UniKey", currentKey());
    if (!DbLink().Guard(QStringLiteral("TFormAudioFiles.Play"), [&] { rows = DbLink().conn().open(c); }))
        return;
    if (rows.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The player works on while the dialog stays open, so the copy it reads is removed when
    // the next phrase plays or the dialog closes.
    SoundPlayer().Stop();
    if (!played_.isEmpty())
        QFile::remove(played_);
    // The name is remembered before the file is written, so even a partly written file is removed
    // by the next Play or by the destructor.
    played_ = MakeTempFileName(QStringLiteral(".wav"));
    TWrittenFile f(played_);
    const std::string body = rows["FileBody"].asBlob().bytes;
    // A short write, for example on a full disk, fails the size comparison, and the incomplete
    // file is not played.
    if (f.open(QIODevice::WriteOnly) &&
        f.write(body.data(), static_cast<qint64>(body.size())) == static_cast<qint64>(body.size())) {
        // Closing first flushes buffered data, so the player finds the whole file when it opens it
        // by name.
        f.close();
        SoundPlayer().Play(played_, false);
    }
    QApplication::restoreOverrideCursor();
}

// Zero means "no phrase" in both directions: passed in, it preselects nothing, and returned, it
// tells the caller that the dialog was cancelled. Edits made in the dialog are already in the
// database by then, so Cancel discards only the choice.
long long PickAudioPhrase(long long preselect) {
    TFormAudioFiles form;
    form.InitForm(preselect);
    if (UiService().exec(form) != QDialog::Accepted)
        return 0;
    return form.currentKey();
}

}  // namespace dorvik::desktop
