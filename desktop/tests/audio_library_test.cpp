// The audio library: the WAV check, adding, changing, replacing, deleting, loading a folder,
// playing and picking phrases, on both database backends.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <cstdint>

#include "desktop/cars/cars.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/telephony/audio/audio_library.h"
#include "desktop/telephony/audio/audio_phrases.h"
#include "desktop/telephony/audio/wav_check.h"
#include "desktop/telephony/sound.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

using db::Value;

// Writes the low 16 bits with the low byte first, the order a WAV header uses: a rate of 8000 is
// 0x1F40, so its low half goes out as 40 1F. Higher bits of a larger value are dropped.
void Put16(QByteArray& b, unsigned v) {
    b.append(static_cast<char>(v & 0xff)).append(static_cast<char>((v >> 8) & 0xff));
}
// Shifts by 0, 8, 16 and 24 bits, so the lowest byte leads: 44100 is 0xAC44 and becomes 44 AC 00
// 00.
void Put32(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A WAV file as a recorder writes it, with the knobs the check looks at.
struct Wav {
    // The defaults describe PCM, mono, 16 bits, a file the check accepts. A test then changes just
    // the knob it is about, so a refusal can be traced to that one value.
    unsigned channels = 1, bits = 16, rate = 8000, tag = 1;
    // Must be at least 16: bytes() writes 16 bytes of format fields and pads the rest. 18 gives
    // two zero bytes after them.
    std::uint32_t fmtSize = 16;
    QByteArray before;  // whole chunks between "fmt " and "data"
    // Counts bytes, not samples: 320 bytes of 16-bit mono are 160 samples, 20 ms at 8000 per
    // second.
    std::uint32_t dataBytes = 320;
    int cut = 0;  // bytes taken off the end
    // Offsets matter to the tests that patch the result: "WAVE" is at 8, "fmt " at 12, the format
    // fields start at 20, and with a 16-byte format the next chunk starts at 36. The default file
    // is 44 + 320 = 364 bytes.
    QByteArray bytes() const {
        QByteArray b("RIFF");
        Put32(b, 0);  // the size is not checked
        b.append("WAVEfmt ");
        Put32(b, fmtSize);
        Put16(b, tag);
        Put16(b, channels);
        Put32(b, rate);
        // Bytes per second follow from the other knobs, so a changed knob leaves the header
        // consistent: 8000 * 1 * 16 / 8 = 16000, and 44100 * 2 * 16 / 8 = 176400.
        Put32(b, rate * channels * bits / 8);
        Put16(b, channels * bits / 8);
        Put16(b, bits);
        b.append(QByteArray(static_cast<int>(fmtSize) - 16, '\0'));
        b.append(before);
        b.append("data");
        Put32(b, dataBytes);
        b.append(QByteArray(static_cast<int>(dataBytes), '\x11'));
        // Cutting comes last, after the sizes are written, so the headers still state the full
        // length and disagree with what is really there.
        b.chop(cut);
        return b;
    }
};

// The stated and the real size are separate so that a chunk can claim more than it holds. The id
// has to be four characters, or the size field lands in the wrong place.
QByteArray Chunk(const char* id, std::uint32_t statedSize, int realSize) {
    QByteArray b(id);
    Put32(b, statedSize);
    b.append(QByteArray(realSize, 'x'));
    return b;
}

// Stands in for the sound device: nothing sounds, and the tests read back which paths were asked
// for and what the last readable file held.
class RecordingPlayer : public TSoundPlayer {
  public:
    std::vector<QString> played;
    QByteArray heard;
    // The file is read during the call because the window removes its copy later; a test that
    // opened the path afterwards could find nothing. If the file does not open, the path is still
    // noted and `heard` keeps its earlier bytes.
    void Play(const QString& path, bool) override {
        played.push_back(path);
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            heard = f.readAll();
    }
    void Stop() override {}
    void Beep() override {}
};

// Runs the library window against a real test database, with the user's part played by hooks:
// `ui_.dialog` answers cards, `ui_.answer` answers questions, and `chooseFile` or `chooseFolder`
// on the form replace the system dialogs. A hook has to be set before the call that opens its
// dialog. Results are then read through the administrator's connection, so a test sees what was
// stored and not just what the window shows.
class AudioLibraryTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip inside the base SetUp only returns from that function, so without this check the
        // code below would go on without a usable database.
        if (IsSkipped())
            return;
        connectAsAdministrator();
        // The program keeps a bare pointer to a member of this fixture, which is why TearDown has
        // to take it back.
        SetSoundPlayer(&player);
        // A fresh folder for each test; it goes, with the files in it, when the fixture is
        // destroyed.
        files = std::make_unique<QTemporaryDir>();
    }
    void TearDown() override {
        // The player dies with the fixture, so the pointer is withdrawn first, while it is still
        // valid.
        SetSoundPlayer(nullptr);
        DesktopTest::TearDown();
    }
    // Creates the file, with its folder if needed, and returns the full path. An empty `folder`
    // means the test's temporary one. The file is closed on return, so the caller can rely on the
    // bytes being on disk.
    QString write(const QString& name, const QByteArray& bytes, const QString& folder = QString()) {
        const QString dir = folder.isEmpty() ? files->path() : folder;
        QDir().mkpath(dir);
        QFile f(dir + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // The condition is pasted into the SQL as it stands, so it is meant for literals and keys
    // written in the tests. The default counts the whole table.
    long long count(const std::string& where = "1=1") {
        return admin()->query("SELECT COUNT(*) AS n FROM AudioFiles WHERE " + where)["n"].asInt();
    }
    // Names may repeat; MIN settles on the lowest key, so repeated calls agree as long as the rows
    // stay.
    long long keyOf(const std::string& name) {
        return admin()
            ->query("SELECT MIN(UniKey) AS k FROM AudioFiles WHERE AudioName = ?", {Value(name)})["k"]
            .asInt();
    }
    // The next card of a new phrase is filled with the name and the file and confirmed.
    void fillNextCard(const QString& name, const QString& path) {
        // The name and path are captured by value because the hook runs later, after this function
        // has returned. It stays in force until another hook replaces it.
        ui_.dialog = [name, path](QDialog& d) {
            auto* card = qobject_cast<TFormAddAudioFile*>(&d);
            if (!card)
                return int(QDialog::Rejected);
            card->AudioName->setText(name);
            card->FileName->setText(path);
            return int(QDialog::Accepted);
        };
    }
    RecordingPlayer player;
    std::unique_ptr<QTemporaryDir> files;
};

// What the check refuses, with its reason, and what it accepts; each file then goes through
// the library's "Добавить", which stores exactly the accepted ones.
TEST_P(AudioLibraryTest, WavCheckTable) {
    // Shared by the two files that end in the middle of something: right after "RIFF", and inside
    // the format fields.
    const QString readError = QStringLiteral("Ошибка чтения файла.");
    Wav stereo;
    stereo.channels = 2;
    stereo.rate = 44100;
    Wav eightBit;
    eightBit.bits = 8;
    Wav list;
    // A complete chunk of 8 + 26 = 34 bytes before the samples; the check has to step over it to
    // find "data".
    list.before = Chunk("LIST", 26, 26);
    Wav fmt18;
    fmt18.fmtSize = 18;
    Wav rate44k;
    rate44k.rate = 44100;
    Wav adpcm;
    adpcm.tag = 2;
    Wav cutShort;
    // The data header still says 320 bytes, but only 220 follow it.
    cutShort.cut = 100;
    Wav listPastEnd;
    listPastEnd.before = Chunk("LIST", 5000, 10);
    // With no samples the data chunk is just its 8-byte header, and cutting 8 bytes removes that
    // too. The file then ends 10 bytes into a chunk that claims 5000.
    listPastEnd.dataBytes = 0;
    listPastEnd.cut = 8;  // no data header after it either
    // Built from the 18-byte format, so after the same 8-byte cut the file ends cleanly at 20 + 18
    // = 38 bytes, with no chunk left to find.
    Wav noData = fmt18;
    noData.dataBytes = 0;
    noData.cut = 8;
    // 30 bytes reach 10 bytes into the 16 format bytes that start at offset 20.
    const QByteArray fmtCut = Wav{}.bytes().left(30);
    QByteArray notWave = Wav{}.bytes();
    // Four bytes replace four, so the later offsets do not move and only the tag at 8 is wrong.
    notWave.replace(8, 4, "AVI ");
    QByteArray noFmt = Wav{}.bytes();
    noFmt.replace(12, 4, "JUNK");

    struct Case {
        // Serves as trace label, file name and phrase name, so it has to differ between cases: the
        // stored body is looked up by it.
        const char* name;
        QByteArray bytes;
        // Empty means the file is accepted; otherwise the exact text CheckWavFile returns.
        QString reason;
    };
    // The reasons also fix the order of the checks. An empty file is reported as lacking RIFF,
    // while one holding just "RIFF" passes that step and fails at the next read.
    const std::vector<Case> cases = {
        {"mono16", Wav{}.bytes(), {}},
        {"mono16_44k", rate44k.bytes(), {}},
        {"list_chunk", list.bytes(), {}},
        {"fmt18", fmt18.bytes(), {}},
        {"stereo", stereo.bytes(),
         QStringLiteral(
             "Неверный формат файла: wFormatTag=1 nChannels=2 wBitsPerSample=16 nSamplesPerSec=44100")},
        {"8bit", eightBit.bytes(),
         QStringLiteral(
             "Неверный формат файла: wFormatTag=1 nChannels=1 wBitsPerSample=8 nSamplesPerSec=8000")},
        {"adpcm", adpcm.bytes(),
         QStringLiteral(
             "Неверный формат файла: wFormatTag=2 nChannels=1 wBitsPerSample=16 nSamplesPerSec=8000")},
        {"text", QByteArray("just text"), QStringLiteral("Неверный формат файла: не найден RIFF")},
        {"empty", QByteArray(), QStringLiteral("Неверный формат файла: не найден RIFF")},
        {"riff_only", QByteArray("RIFF"), readError},
        {"not_wave", notWave, QStringLiteral("Неверный формат файла: не найден WAVE")},
        {"no_fmt", noFmt, QStringLiteral("Неверный формат файла: не найден fmt")},
        {"fmt_cut_short", fmtCut, readError},
        {"no_data", noData.bytes(), QStringLiteral("Неверный формат файла: не найден data")},
        {"cut_short", cutShort.bytes(),
         QStringLiteral("Неверный формат файла: блок \"data\" выходит за конец файла")},
        {"list_past_end", listPastEnd.bytes(),
         QStringLiteral("Неверный формат файла: блок \"LIST\" выходит за конец файла")},
    };
    TFormAudioFiles form;
    form.InitForm(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name) + QStringLiteral(".wav"), c.bytes);
        EXPECT_EQ(CheckWavFile(path), c.reason);
        // Counted anew for each case, because accepted files stay in the table as the loop goes
        // on.
        const long long before = count();
        ui_.messages.clear();
        fillNextCard(QString::fromLatin1(c.name), path);
        form.New();
        if (c.reason.isEmpty()) {
            EXPECT_EQ(count(), before + 1);
            EXPECT_TRUE(ui_.messages.empty());
            // The stored body is the file byte for byte, headers and extra chunks included, not
            // just its samples.
            EXPECT_EQ(admin()
                          ->query("SELECT FileBody FROM AudioFiles WHERE AudioName = ?",
                                  {Value(c.name)})["FileBody"]
                          .asBlob()
                          .bytes,
                      c.bytes.toStdString());
        } else {
            EXPECT_EQ(count(), before);
            // Has to stop the test here on failure, since the next line indexes the first message.
            ASSERT_EQ(ui_.messages.size(), 1u);
            EXPECT_EQ(ui_.messages[0].text, c.reason + QStringLiteral("\r\n") + QString::fromLatin1(c.name));
        }
    }
    EXPECT_EQ(CheckWavFile(files->path() + QStringLiteral("/missing.wav")), QStringLiteral("Файл не найден"));

    // A file that cannot be opened is refused, never stored unexamined.
    QString unreadable = write(QStringLiteral("unreadable.wav"), Wav{}.bytes());
    // Taking all permissions away is enough for an ordinary user, but a superuser opens the file
    // regardless, so the probe below tries it first.
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    if (QFile probe(unreadable); probe.open(QIODevice::ReadOnly)) {
        // The administrator reads every file; a kernel attribute without a reader stands in.
        unreadable = QStringLiteral("/sys/bus/pci/rescan");
        // Skips when the substitute is missing or can be read after all. The table above has
        // already run by then.
        if (QFile sys(unreadable); !QFileInfo(unreadable).isFile() || sys.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "no file this user cannot read";
    }
    // Only the beginning is compared, leaving what follows the fixed phrase open.
    EXPECT_TRUE(CheckWavFile(unreadable).startsWith(QStringLiteral("Не удалось открыть файл для чтения")))
        << CheckWavFile(unreadable).toStdString();
    const long long before = count();
    fillNextCard(QStringLiteral("unreadable"), unreadable);
    form.New();
    EXPECT_EQ(count(), before);
}

TEST_P(AudioLibraryTest, LoadingAFolderCountsTheWavFilesAndStoresTheGoodOnes) {
    const QString folder = files->path() + QStringLiteral("/phrases");
    Wav stereo;
    stereo.channels = 2;
    // The folder holds eight good files, two stereo ones, a text file and a good file one level
    // down. The total of 10 reported later is 8 + 2: neither the text file nor the subfolder
    // counts.
    for (int i = 1; i <= 8; ++i) write(QStringLiteral("phrase%1.wav").arg(i), Wav{}.bytes(), folder);
    write(QStringLiteral("stereo1.wav"), stereo.bytes(), folder);
    // The capital extension is deliberate: were it not recognised, the total would be 9.
    write(QStringLiteral("stereo2.WAV"), stereo.bytes(), folder);
    write(QStringLiteral("notes.txt"), QByteArray("x"), folder);
    write(QStringLiteral("deeper.wav"), Wav{}.bytes(), folder + QStringLiteral("/sub"));

    TFormAudioFiles form;
    form.InitForm(0);
    form.chooseFolder = [folder] { return folder; };
    // The test database comes with phrases of its own, so the first load is measured against this
    // number.
    const long long demo = count();
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    form.LoadFromFolder();
    ASSERT_TRUE(ui_.saw(QStringLiteral("Удалить перед загрузкой все аудиофайлы из базы данных DORVIK?")));
    EXPECT_TRUE(ui_.saw(QStringLiteral("WAV файлов загружено: 8 из 10")))
        << ui_.messages.back().text.toStdString();
    EXPECT_EQ(count(), demo + 8);
    // The phrase takes the file's name without the extension and is not marked as a number word.
    EXPECT_EQ(count("AudioName = 'phrase3' AND isDigit = 0"), 1);
    EXPECT_EQ(count("AudioName LIKE 'stereo%' OR AudioName LIKE 'deeper%'"), 0);
    EXPECT_EQ(form.List->model->rowCount(), demo + 8) << "the list reads again";

    // Yes empties the library first: the patterns lose their phrases, not their spoken values.
    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    form.LoadFromFolder();
    // The same folder again gives exactly 8, so the old rows went before the new ones came; adding
    // on top would have given demo + 16.
    EXPECT_EQ(count(), 8);
    EXPECT_EQ(admin()
                  ->query("SELECT COUNT(*) AS n FROM AudioPatternFiles WHERE AudioFile IS NOT NULL")["n"]
                  .asInt(),
              0);
    // Needed beside the check above, which an emptied table would pass as well.
    EXPECT_GT(admin()->query("SELECT COUNT(*) AS n FROM AudioPatternFiles")["n"].asInt(), 0);

    // No folder chosen: nothing loaded, and the count says so.
    ui_.messages.clear();
    form.chooseFolder = [] { return QString(); };
    form.LoadFromFolder();
    EXPECT_TRUE(ui_.saw(QStringLiteral("WAV файлов загружено: 0 из 0")));
    // The answer is still Yes here, yet the 8 phrases stay: without a folder the library is not
    // emptied.
    EXPECT_EQ(count(), 8);
}

// One phrase is followed through the steps in order: renamed, given a new body, played, then
// deleted. Each step relies on the list still standing on it, so the order of the blocks matters.
TEST_P(AudioLibraryTest, ChangeReplaceDeleteAndPlay) {
    TFormAudioFiles form;
    const long long hello = keyOf("Здравствуйте");
    form.InitForm(hello);
    ASSERT_EQ(form.currentKey(), hello);

    // Properties only: the file box is off.
    ui_.dialog = [](QDialog& d) {
        auto* card = qobject_cast<TFormAddAudioFile*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Изменение параметров аудио файла"));
        EXPECT_FALSE(card->FileName->isEnabled());
        card->AudioName->setText(QStringLiteral("Добрый день"));
        return int(QDialog::Accepted);
    };
    form.Update();
    // The new name leads to the old key, so the row was changed in place and patterns that refer
    // to it keep their phrase.
    EXPECT_EQ(keyOf("Добрый день"), hello);
    EXPECT_EQ(form.currentKey(), hello);

    // A refused replacement names the file; an accepted one replaces the body.
    Wav stereo;
    stereo.channels = 2;
    const QString bad = write(QStringLiteral("bad.wav"), stereo.bytes());
    form.chooseFile = [bad] { return bad; };
    ui_.messages.clear();
    form.ReplaceFile();
    ASSERT_EQ(ui_.messages.size(), 1u);
    // The last line is the file's path here, whereas a refused new phrase is reported under the
    // phrase's name.
    EXPECT_TRUE(ui_.messages[0].text.endsWith(QStringLiteral("\r\n") + bad));
    Wav good;
    // A length other than the default 320, so the stored body can be told from a default file.
    good.dataBytes = 1000;
    const QString goodPath = write(QStringLiteral("good.wav"), good.bytes());
    form.chooseFile = [goodPath] { return goodPath; };
    form.ReplaceFile();
    EXPECT_EQ(admin()
                  ->query("SELECT FileBody FROM AudioFiles WHERE UniKey = ?", {Value(hello)})["FileBody"]
                  .asBlob()
                  .bytes,
              good.bytes().toStdString());

    // Playing hands the player a copy of the stored body, removed when the window closes.
    form.Play();
    // Stops before the path is indexed if nothing was played.
    ASSERT_EQ(player.played.size(), 1u);
    EXPECT_EQ(player.heard, good.bytes());
    const QString copy = player.played[0];
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QLatin1Char('~')));

    // An unused phrase goes without a question; a used one asks, and No keeps it.
    const long long five = keyOf("пять");
    // Deleting works on the row the list stands on, so the list is moved first.
    form.List->locate(five);
    ui_.messages.clear();
    form.Delete();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(count("UniKey = " + std::to_string(five)), 0);
    form.List->locate(hello);
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    form.Delete();
    // The messages were cleared before the unused phrase was deleted and it added none, so the one
    // found here is the question about the used phrase.
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].caption, QStringLiteral("DORVIK предупреждение"));
    EXPECT_EQ(ui_.messages[0].text, QStringLiteral("Аудиофайл используется в шаблонах! Удалить?"));
    EXPECT_EQ(count("UniKey = " + std::to_string(hello)), 1);
    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    form.Delete();
    EXPECT_EQ(count("UniKey = " + std::to_string(hello)), 0);

    {
        // A second window in its own scope, so that closing and destroying it can be watched while
        // the first is still open.
        TFormAudioFiles other;
        other.InitForm(0);
        other.Play();
        ASSERT_EQ(player.played.size(), 2u);
        EXPECT_TRUE(QFileInfo::exists(player.played[1]));
        const QString last = player.played[1];
        other.done(QDialog::Rejected);
        (void)last;
    }
    // Looked at after the window was both closed and destroyed; the copy existed while it was
    // open.
    EXPECT_FALSE(QFileInfo::exists(player.played[1]));
}

TEST_P(AudioLibraryTest, CardQuickSearchAndPicker) {
    // The card: a number word fills an empty name; OK without a file stays open.
    TFormAddAudioFile card;
    card.isDigit->setChecked(true);
    EXPECT_TRUE(card.Digit->isEnabled());
    card.Digit->setCurrentIndex(40);
    // Setting the index from code does not emit `activated`, which Qt keeps for a user's choice,
    // so the test emits it itself.
    emit card.Digit->activated(40);
    EXPECT_EQ(card.AudioName->text(), QStringLiteral("тысяча"));
    card.Digit->setCurrentIndex(2);
    emit card.Digit->activated(2);
    EXPECT_EQ(card.AudioName->text(), QStringLiteral("тысяча")) << "a name typed stays";
    // Clearing the result first makes it tell something: `done` would set it to Accepted if the
    // card had closed, and 0 shows that it did not.
    card.setResult(0);
    card.done(QDialog::Accepted);
    EXPECT_EQ(card.result(), 0);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введено наименование файла на диске! ")));
    EXPECT_EQ(NumberWords().size(), 57);
    EXPECT_EQ(NumberWords()[3], QStringLiteral("две"));

    TFormAudioFiles form;
    form.InitForm(0);
    // Without a title sort the list reads by name.
    EXPECT_EQ(form.List->selectOrder(), QStringLiteral(" ORDER BY AudioName"));
    // A missing entry gives -1, which the assertion catches before it is used as an index.
    const int seven = form.QuickSearch->findText(QStringLiteral("семь"));
    ASSERT_GE(seven, 0);
    form.QuickSearch->setCurrentIndex(seven);
    emit form.QuickSearch->activated(seven);
    EXPECT_EQ(form.currentKey(), keyOf("семь"));

    // The picker gives the phrase the list stands on after OK, nothing after Cancel.
    const long long waiting = keyOf("Машина ожидает");
    ui_.dialog = [](QDialog& d) {
        // Accepts without moving the list, so the key returned is the one the picker was opened
        // on.
        return qobject_cast<TFormAudioFiles*>(&d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    EXPECT_EQ(PickAudioPhrase(waiting), waiting);
    ui_.dialog = [](QDialog&) { return int(QDialog::Rejected); };
    EXPECT_EQ(PickAudioPhrase(waiting), 0);
}

TEST_P(AudioLibraryTest, OperatorsListenButDoNotChange) {
    // The connection changes first, then the reference data and rights are loaded through it, and
    // only then is the form built; the buttons are to reflect the operator's rights.
    connectAs(2, 2);
    Refs().LoadReferenceData();
    Session().LoadUserRights();
    TFormAudioFiles form;
    form.InitForm(0);
    for (const char* a : {"New", "Update", "Delete", "Replace", "LoadFromFolder"})
        EXPECT_FALSE(form.List->action(QLatin1String(a))->isVisible()) << a;
    EXPECT_TRUE(form.List->action(QStringLiteral("Play"))->isVisible());
}

// The car card's audio description takes the library's phrases in the order it is given.
TEST_P(AudioLibraryTest, CarCardDescribesTheCarWithLibraryPhrases) {
    const long long car = admin()->query("SELECT MIN(UniKey) AS k FROM Cars")["k"].asInt();
    // A key of 0 means a car not stored yet, which would turn the rest of the test into a
    // different case.
    ASSERT_GT(car, 0);
    TFormAddCar card;
    card.LoadCar(car, false);
    TFrameAudioPhrases& tab = *card.AudioTab;
    EXPECT_TRUE(tab.action(QStringLiteral("AudioAdd"))->isEnabled());
    for (const char* p : {"Здравствуйте", "семь"}) {
        const long long key = keyOf(p);
        // Replaces the library window with a fixed answer. The key is captured by value, as it
        // belongs to one pass of the loop.
        tab.pickPhrase = [key] { return key; };
        tab.Add();
    }
    ASSERT_EQ(tab.model->rowCount(), 2);
    EXPECT_EQ(tab.currentValue("AudioName").asText(), "Здравствуйте") << "the list keeps its place";
    // Moving and deleting act on the current row, so the second phrase is made current by its key
    // before it goes up.
    tab.locate(tab.valueAt(1, "UNIKEY").asInt());
    tab.Move(-1);
    EXPECT_EQ(tab.valueAt(0, "AudioName").asText(), "семь");
    EXPECT_EQ(tab.currentValue("AudioName").asText(), "семь");
    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    tab.Delete();
    ASSERT_EQ(tab.model->rowCount(), 1);
    EXPECT_EQ(tab.valueAt(0, "AudioName").asText(), "Здравствуйте");

    // Read-only, or a car not stored yet, takes no phrase.
    TFormAddCar view;
    view.LoadCar(car, true);
    // The first card was never confirmed with OK, yet a second one finds the remaining phrase: the
    // tab stores each change at once.
    EXPECT_EQ(view.AudioTab->model->rowCount(), 1);
    EXPECT_FALSE(view.AudioTab->action(QStringLiteral("AudioAdd"))->isEnabled());
    TFormAddCar fresh;
    fresh.LoadCar(0, false);
    EXPECT_FALSE(fresh.AudioTab->action(QStringLiteral("AudioAdd"))->isEnabled());
}

// Under Xvfb with DORVIK_SHOTS set, the library is saved there as a picture.
// The phrases read as people read them on either backend: capitals among small letters,
// by default and by the name title both ways.
TEST_P(AudioLibraryTest, PhrasesSortByNameWithoutRegardToCapitals) {
    // By character code capitals would come first, giving Zebra, apple, Банк, Яблоко, арбуз,
    // вокзал. The expected order differs from that in both alphabets.
    const QStringList ascending =
        QString::fromUtf8("apple Zebra арбуз Банк вокзал Яблоко").split(QLatin1Char(' '));
    // Inserted out of order, so that reading the rows in the order they were stored cannot pass
    // for sorting.
    for (const QString& name :
         {ascending[5], ascending[2], ascending[3], ascending[4], ascending[1], ascending[0]})
        admin()->exec("INSERT INTO AudioFiles (AudioName, FileName) VALUES (?, 'x.wav')",
                      {Value(name.toStdString())});
    TFormAudioFiles form;
    form.InitForm(0);
    // Returns two lists: every row's name, and just the six added here. The six are compared
    // exactly, the full list only for order, since it also holds the demo phrases.
    auto names = [&] {
        QStringList all, ours;
        for (int i = 0; i < form.List->model->rowCount(); ++i) {
            const QString n = QString::fromStdString(form.List->valueAt(i, "AudioName").asText());
            all << n;
            if (ascending.contains(n))
                ours << n;
        }
        return std::make_pair(all, ours);
    };
    // Returns the first pair out of order as text, or an empty string, so a failed comparison
    // names the culprits. A direction of -1 flips the sign for a descending list; equal names pass
    // both ways.
    auto inOrder = [](const QStringList& l, int direction) {
        for (int i = 1; i < l.size(); ++i)
            if (direction * l[i - 1].toLower().compare(l[i].toLower()) > 0)
                return l[i - 1] + QStringLiteral(" before ") + l[i];
        return QString();
    };
    auto [all, ours] = names();
    EXPECT_EQ(ours, ascending);
    EXPECT_EQ(inOrder(all, 1), QString());

    // The column is found by its field, so the test does not depend on where it stands in the
    // table.
    int nameColumn = -1;
    for (int c = 0; c < form.List->model->columnCount(); ++c)
        if (form.List->model->columns()[static_cast<std::size_t>(c)].field == "AudioName")
            nameColumn = c;
    ASSERT_GE(nameColumn, 0);
    form.List->titleClicked(nameColumn);  // ascending
    std::tie(all, ours) = names();
    EXPECT_EQ(ours, ascending);
    // The second click on the same title reverses the order, so this step depends on the one
    // before it.
    form.List->titleClicked(nameColumn);  // descending
    std::tie(all, ours) = names();
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(ours, descending);
    EXPECT_EQ(inOrder(all, -1), QString());
}

TEST_P(AudioLibraryTest, WindowShowsTheDemoLibrary) {
    TFormAudioFiles form;
    form.InitForm(keyOf("Здравствуйте"));
    EXPECT_GE(form.List->model->rowCount(), 60);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Библиотека аудио файлов"));
    // The tests run once per backend and would write the same picture name, so one of them is
    // chosen.
    if (GetParam() == db::Backend::SQLite)
        SaveShot(form, QStringLiteral("audio_library"));
}

// Runs every test above once for each backend and puts the backend's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, AudioLibraryTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
