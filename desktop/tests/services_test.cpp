// The data module's shared services: the phone record and number formats, the tariff
// record and the look-ups, on both backends where the database answers.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include "desktop/core/data/addresses.h"
#include "desktop/core/data/call_signs.h"
#include "desktop/core/data/client_cards.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/language.h"
#include "desktop/core/data/mask_edit.h"
#include "desktop/core/data/order_sources.h"
#include "desktop/core/data/outside_programs.h"
#include "desktop/core/data/phone_numbers.h"
#include "desktop/core/data/phone_record.h"
#include "desktop/core/data/rate_record.h"
#include "desktop/core/data/rates.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/data/sms_records.h"
#include "desktop/core/data/taxpayer_number.h"
#include "desktop/core/map/zone_shapes.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/orders/consoles/console_dm.h"
#include "desktop/telephony/sms/sms_lists.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

// The office's phone settings of the demo database.
void PhoneSettings(int numDigits) {
    // Writes to the process-wide settings object, so the values last until something sets them
    // again. The argument is the length of a local number. Fields not listed here keep what they
    // had, which is why PhoneFormatTest resets the whole object first.
    ServerSettings& s = Server();
    s.isPhoneDontUseMask = false;
    s.NumPhoneDigits = numDigits;
    s.NumPhoneDigitsATC = 3;
    s.PhoneFederalPrefix = "8";
    s.PhoneInternationalPrefix = "810";
    s.NumPhoneDigitsFederal = 11;
    s.NumPhoneDigitsInternational = 13;
    // The mask has three parts split by semicolons: the pattern, whether literals are kept in the
    // text (0 drops them), and the character shown for an empty place. With this mask 89161234567
    // shows as 8(916)123-45-67.
    s.MaskPhoneDigitsFederal = "!0(000)000-00-00;0;*";
    s.MaskPhoneDigitsInternational = "!000-0-000-000-00-00;0;*";
    // Four digits, compared with what follows the federal prefix: 84952123456 has 4952 after the 8
    // and so counts as a city number.
    s.PhoneCityCode = "4952";
}

// Fixture for the phone tests that need no database. The tests change the shared settings freely,
// because each one starts from defaults plus the 7-digit office.
class PhoneFormatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Server() = ServerSettings{};
        PhoneSettings(7);
    }
    // Built before SetUp runs and alive until the test ends, so it spans every call the test
    // makes.
    TDM dm_;
};

// Checks how the kind of a number is chosen. A 7-digit office treats 7 digits as local and 3 as an
// extension, goes by prefix for federal and international numbers, and gives anything else no mask
// and the text unchanged. So 1234567 becomes 123-45-67, while 1234 fits no kind and stays as it
// is.
TEST_F(PhoneFormatTest, NumbersGetTheMaskAndTextOfTheirKind) {
    struct Case {
        int digits;
        bool masksOff;
        const char* phone;
        const char* mask;
        const char* display;
    } cases[] = {
        {5, false, "12345", "!C-00-00;0;*", "1-23-45"},
        {6, false, "123456", "!C0-00-00;0;*", "12-34-56"},
        {7, false, "1234567", "!C00-00-00;0;*", "123-45-67"},
        {7, false, "123", "!C00", "123"},  // an internal extension
        {7, false, "1234", "", "1234"},    // no length of the office
        {7, false, "89161234567", "!0(000)000-00-00;0;*", "8(916)123-45-67"},
        {7, false, "81044201234567", "!000-0-000-000-00-00;0;*", "810-4-420-123-45-67"},
        {7, false, "+4420123", "!000-0-000-000-00-00;0;*", "+44-2-012-3**-**-**"},  // "+" whatever the prefix
        {7, false, "A123", "", "A123"},  // a leading letter: free text
        {7, false, "", "", ""},
        {7, true, "1234567", "", "1234567"},
    };
    for (const Case& c : cases) {
        // The settings are shared, so both fields are set for every case; otherwise the 5-digit
        // length or the masks-off flag would carry over into the next row.
        Server().NumPhoneDigits = c.digits;
        Server().isPhoneDontUseMask = c.masksOff;
        QString mask, display;
        FormatPhone(QString::fromUtf8(c.phone), mask, display);
        EXPECT_EQ(mask, QString::fromUtf8(c.mask)) << c.phone;
        EXPECT_EQ(display, QString::fromUtf8(c.display)) << c.phone;
    }
}

// A single first key decides the kind. The text is then filled with zeros to the length in the
// settings: 4 becomes 4000000 in a 7-digit office, 8 becomes eleven digits, and + is replaced by
// the prefix 810 and filled to 13. The caret lands on the next place to type, past any literal:
// after "810-" that is position 4, after "8(" it is 2.
TEST_F(PhoneFormatTest, TypingSwitchesTheMaskOfThePhoneBox) {
    struct Case {
        int digits;
        const char* startMask;  // the box's mask before the change
        const char* typed;
        const char* mask;  // afterwards
        const char* text;  // the box's text afterwards, literals dropped
        int caret;         // -1: not checked
    } cases[] = {
        {5, "", "4", "!C-00-00;0;*", "40000", 2},
        {6, "", "4", "!C0-00-00;0;*", "400000", 1},
        {7, "", "4", "!C00-00-00;0;*", "4000000", 1},
        {7, "", "8", "!0(000)000-00-00;0;*", "80000000000", 2},
        {7, "", "+", "!000-0-000-000-00-00;0;*", "8100000000000", 4},
        {7, "", "К", "", "К", -1},                                          // a letter: free text
        {7, "!0(000)000-00-00;0;*", "8", "!0(000)000-00-00;0;*", "8", -1},  // already federal: untouched
        {7, "!C00", "123", "!C00", "123", -1},                              // an extension stays one
        // Longer than a local number and with no prefix: kept whole, unmasked.
        {7, "", "9161112233", "", "9161112233", -1},
        {7, "", "4951234567", "", "4951234567", -1},
    };
    for (const Case& c : cases) {
        Server().NumPhoneDigits = c.digits;
        TMaskEdit box;
        // The mask goes in before the text, so the text meets the box as it would during typing
        // under that mask. An empty start mask stands for a box in which no kind has been chosen
        // yet.
        box.SetEditMask(QString::fromUtf8(c.startMask));
        box.SetText(QString::fromUtf8(c.typed));
        // Called directly because nothing is connected to this box's signals; the key-by-key test
        // below goes through textEdited instead.
        PhoneEditAdjustMask(&box);
        EXPECT_EQ(box.EditMask(), QString::fromUtf8(c.mask)) << c.typed;
        EXPECT_EQ(box.Text(), QString::fromUtf8(c.text)) << c.typed;
        if (c.caret >= 0) {
            EXPECT_EQ(box.cursorPosition(), c.caret) << c.typed;
        }
    }
    // Masks switched off leave the box alone.
    Server().isPhoneDontUseMask = true;
    // 8916 begins with the federal prefix, so with masks on, the leading 8 would be enough to open
    // the federal mask. That makes an empty mask here the work of the switch alone.
    TMaskEdit box;
    box.SetText(QStringLiteral("8916"));
    PhoneEditAdjustMask(&box);
    EXPECT_TRUE(box.EditMask().isEmpty());
}

// An office whose international numbers begin with "+": the sign is a literal of the mask,
// and a mask that drops its literals lost it, so a caller's number came back from the box
// as another (local) number.
TEST_F(PhoneFormatTest, APlusSignOfTheMaskStaysWithTheNumber) {
    // The plus counts towards the length: +79005550002 is 12 characters, while the mask has 11
    // digit places and one literal plus.
    Server().PhoneInternationalPrefix = "+7";
    Server().NumPhoneDigitsInternational = 12;
    Server().MaskPhoneDigitsInternational = "!+0(000)000-00-00;0;*";
    QString mask, display;
    FormatPhone(QStringLiteral("+79005550002"), mask, display);
    // The middle part has turned from the configured 0 into 1, so the box's text includes its
    // literals and the plus with them. The price is that brackets and dashes come back too, so
    // readers of the box must pass the text through StripPhone, which removes those and keeps the
    // plus.
    EXPECT_EQ(mask, QStringLiteral("!+0(000)000-00-00;1;*"));
    EXPECT_EQ(display, QStringLiteral("+7(900)555-00-02"));

    // Set as the order card sets a caller's number, then read back as it reads the box.
    TMaskEdit box;
    box.SetEditMask(mask);
    box.SetText(QStringLiteral("+79005550002"));
    // The box already has the international mask, so the adjustment must leave both mask and
    // number alone. Filling with zeros here would overwrite a caller's complete number.
    PhoneEditAdjustMask(&box);
    EXPECT_EQ(box.EditMask(), mask);
    EXPECT_EQ(StripPhone(box.Text()), QStringLiteral("+79005550002"));

    // Typed from an empty box: the "+" opens the international mask and stays there.
    TMaskEdit typed;
    typed.SetText(QStringLiteral("+"));
    PhoneEditAdjustMask(&typed);
    EXPECT_EQ(typed.EditMask(), mask);
    // Prefix +7 and ten zeros make the 12 characters of the settings. The single plus typed is
    // absorbed into the prefix and not doubled.
    EXPECT_EQ(StripPhone(typed.Text()), QStringLiteral("+70000000000"));
    PhoneEditAdjustMask(&typed);
    EXPECT_EQ(typed.EditMask(), mask) << "a second key keeps the international mask";
}

// Whatever the office's rules accept is typed into a phone box whole, key by key: a local
// mask the first digit opens gives way when a longer number goes on, and shortening a long
// number again keeps its digits.
TEST_F(PhoneFormatTest, NoAcceptedNumberIsCutWhileItIsTyped) {
    Server().NumPhoneDigits = 7;
    // Two ten-digit numbers without a prefix, two federal ones of eleven digits and one local
    // number of seven. The ten-digit ones are the hard case: their first seven digits look just
    // like a local number.
    for (const char* number : {"9161112233", "4951234567", "89161112233", "5551234", "84951234567"}) {
        TMaskEdit box;
        // Qt sends textEdited for the user's edits and not for setText, so the handler runs after
        // each key without being set off by text put in from code. The box is both sender and
        // context, so the connection ends with it.
        QObject::connect(&box, &QLineEdit::textEdited, &box, [&] { PhoneEditAdjustMask(&box); });
        for (const QChar ch : QString::fromLatin1(number)) {
            // Qt's digit key codes are consecutive, so Key_0 plus the digit's value gives the
            // right key: '9' becomes Key_9. This holds for digits alone, since digitValue returns
            // -1 for other characters. The last argument is the text the line edit inserts.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + ch.digitValue(), Qt::NoModifier, QString(ch));
            // sendEvent delivers at once, so the mask has been adjusted before the next key
            // arrives, as it would be for a person typing.
            QApplication::sendEvent(&box, &press);
        }
        // Some of these numbers end up under a mask and some without one, so both sides are
        // compared as bare digits.
        EXPECT_EQ(StripPhone(box.Text()), QString::fromLatin1(number)) << number;
    }
    TMaskEdit box;
    QObject::connect(&box, &QLineEdit::textEdited, &box, [&] { PhoneEditAdjustMask(&box); });
    // Eight digits are one more than a local number of this office, so the last key takes the box
    // out of the local mask.
    for (const QChar ch : QStringLiteral("55512345")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + ch.digitValue(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(&box, &press);
    }
    // Removing the final 5 leaves 5551234, seven digits, which is the local length again. The
    // digits must survive the change back and the mask must return.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QApplication::sendEvent(&box, &back);
    EXPECT_EQ(StripPhone(box.Text()), QStringLiteral("5551234"));
    EXPECT_FALSE(box.EditMask().isEmpty()) << "a local number again has its mask";
}

// Conversions between the stored notations and Qt's or SQL's. They work on their arguments alone,
// so no TDM is built and no settings are prepared.
TEST(Formats, StoredNotationsConvertInOnePlace) {
    // C becomes Qt's X, each 0 becomes 9 (a required digit), and the dashes are escaped so that Qt
    // takes them as literals. The blank character moves behind Qt's own semicolon.
    EXPECT_EQ(EditMask::Parse(QStringLiteral("!C00-00-00;0;*")).qtInputMask(),
              QStringLiteral("X99\\-99\\-99;*"));
    // Both the literals and the blank character go, so a number with its last place still empty
    // comes back as ten digits, not as eleven with a star.
    EXPECT_EQ(
        EditMask::Parse(QStringLiteral("!0(000)000-00-00;0;*")).strip(QStringLiteral("8(916)123-45-6*")),
        QStringLiteral("8916123456"));
    // The stored patterns write months as mm and minutes as nn, while Qt writes MM and mm. Passed
    // on unchanged, mm would print minutes in the place of the month.
    EXPECT_EQ(DatePatternToQt(QStringLiteral("dd.mm.yyyy hh:nn:ss")), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    EXPECT_EQ(
        FormatDateTime(db::DateTime::FromCivil(2024, 2, 29, 13, 5, 9), QStringLiteral("dd.mm.yyyy hh:nn")),
        QStringLiteral("29.02.2024 13:05"));
    // The lowest byte of the number is red, the reverse of the usual RRGGBB order. Reading
    // 0x0080FF the usual way would swap red and blue and give a blue instead of this orange.
    const QColor c = ColorFromNumber(0x0080FF);  // red FF, green 80, blue 00
    EXPECT_EQ(c, QColor(255, 128, 0));
    EXPECT_EQ(ColorToNumber(c), 0x0080FF);
    // Doubling the quote keeps it inside the SQL string; a single one would end the literal after
    // the O.
    EXPECT_EQ(SqlQuote(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(SqlDateLiteral(db::DateTime::FromCivil(2026, 1, 2, 3, 4, 5)),
              QStringLiteral("'2026-01-02 03:04:05'"));
}

// The text is trimmed and then cut at the first comma, space, dash or dot that is not its first
// character. So " ,5" becomes ",5" and "-5" stays whole, and neither turns into an empty house. A
// slash does not cut: "12/3 корп. 2" gives "12/3".
TEST(SmallServices, HouseNumberOfAnAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"12,5", "12"},           {"12 , кв. 5", "12"}, {"  7а  ", "7а"}, {"15-17", "15"}, {"3.1", "3"},
        {"12/3 корп. 2", "12/3"}, {"-5", "-5"},         {" ,5", ",5"},    {"", ""},
    };
    for (const auto& [address, house] : cases)
        EXPECT_EQ(ExtractHouseNumber(QString::fromUtf8(address)), QString::fromUtf8(house)) << address;
}

// The check digit is a weighted sum modulo 11, then modulo 10. For 7707083893 the sum of the first
// nine digits is 267, which leaves 3, the last digit. For 5000000000 it is 10, which becomes 0.
// Twelve-digit numbers carry two such digits: ...258 breaks the last one, ...269 the eleventh.
// Eight digits, a Cyrillic letter in the tenth place and an empty text are refused as well.
TEST(SmallServices, TaxpayerNumberCheckDigits) {
    const std::pair<const char*, bool> cases[] = {
        {"7707083893", true},
        {"7707083894", false},  // ten digits
        {"5000000000", true},
        {"5000000001", false},  // a sum of 10 modulo 11 needs the check digit 0
        {"500100732259", true},
        {"500100732258", false},
        {"500100732269", false},  // twelve digits, both checks
        {"77070838", false},
        {"770708389А", false},
        {"", false},
    };
    for (const auto& [inn, valid] : cases) EXPECT_EQ(CheckINN(QString::fromUtf8(inn)), valid) << inn;
}

TEST(SmallServices, MessageMacrosInAnyCase) {
    // The fields are filled by position: from street, to street, price, car number. All are
    // strings, so a change in the order of the record's fields would still compile and put the
    // values behind the wrong macros.
    TSMSPatternRecord rec{QStringLiteral("Ленина 5"), QStringLiteral("Рыночная 3"), QStringLiteral("250"),
                          QStringLiteral("А123ВС")};
    EXPECT_EQ(FillMessagePattern(QStringLiteral("%fromstreet -> %TOSTREET: %Price руб, %GovNumber"), &rec),
              QStringLiteral("Ленина 5 -> Рыночная 3: 250 руб, А123ВС"));
    // Without a record the macros stay in the text as written; they are not replaced by nothing.
    EXPECT_EQ(FillMessagePattern(QStringLiteral("%Price"), nullptr), QStringLiteral("%Price"));
    EXPECT_EQ(StripPhone(QStringLiteral(" 8(916)123-45-67 ")), QStringLiteral("89161234567"));
}

// The language object is shared by the process, so the test ends its part by loading ru again,
// which also drops the English texts for whatever runs next.
TEST(SmallServices, LanguageFilesTemporaryNamesAndWaitedPrograms) {
    TDM dm;
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/languages"));
    QFile f(dir.path() + QStringLiteral("/languages/en.lng"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each line is a pair: source text, tab, translation. The third line has no tab and must not
    // upset the reading of the others.
    f.write("Ошибка\tError\nПредупреждение\tWarning\nno tab here\n");
    // Closing writes the buffered text to disk. Without it the loader could find an empty file.
    f.close();
    Language().LoadLanguage(QStringLiteral("en"), dir.path());
    EXPECT_EQ(Language().Tr(QStringLiteral("Ошибка")), QStringLiteral("Error"));
    EXPECT_EQ(Language().Tr(QStringLiteral("Отмена")), QStringLiteral("Отмена")) << "untranslated texts stay";
    Language().LoadLanguage(QStringLiteral("ru"), dir.path());
    EXPECT_EQ(Language().Tr(QStringLiteral("Ошибка")), QStringLiteral("Ошибка"))
        << "ru is the built-in language";

    // The extension may be given with or without its dot and the name must carry exactly one. The
    // call makes up a name and creates nothing, so two names in a row have to differ even though
    // neither file exists on disk.
    const QString a = MakeTempFileName(QStringLiteral("fr3"));
    const QString b = MakeTempFileName(QStringLiteral(".fr3"));
    EXPECT_TRUE(a.endsWith(QStringLiteral(".fr3")) && b.endsWith(QStringLiteral(".fr3")));
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QLatin1Char('~')));
    EXPECT_NE(a, b);
    EXPECT_FALSE(QFileInfo::exists(a));

    // The waited call returns the program's own exit code, here the 7 the shell ends with. The
    // paths used in these checks need a Unix system.
    EXPECT_EQ(ShellExecuteAndWait(nullptr, QStringLiteral("/bin/sh"), true, dir.path(),
                                  {QStringLiteral("-c"), QStringLiteral("exit 7")}),
              7);
    // A program that cannot be started gives -1, which keeps it apart from one that ran and
    // returned 0 or a positive code.
    EXPECT_EQ(ShellExecuteAndWait(nullptr, dir.path() + QStringLiteral("/missing"), true, QString(), {}), -1);
    // Arguments are arguments, never shell text.
    EXPECT_EQ(
        ShellExecuteAndWait(nullptr, QStringLiteral("/bin/test"), true, QString(),
                            {QStringLiteral("x; exit 3"), QStringLiteral("="), QStringLiteral("x; exit 3")}),
        0);
}

// ---- against the database ----

class ServicesTest : public DesktopTest {
  protected:
    // A skip in the base SetUp leaves that function only, so this one has to ask and return by
    // itself. The phone settings come last, on top of whatever the base has prepared.
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        PhoneSettings(7);
    }
    void TearDown() override {
        // At replaces the clock for the whole process. The fixed time is dropped here, even when a
        // check has failed, so that the next test does not run on 10 March 2026.
        db::SetClock(nullptr);
        DesktopTest::TearDown();
    }
    // User and profile 1 by default; the tests that need a user with fewer rights pass 2 and 2.
    void connect(int user = 1, int profile = 1) { connectAs(user, profile); }
    // Needs a connection. The references are kept in memory once read, so the tests that change
    // such tables through admin() do it before this call; a later change would not show in the
    // look-ups.
    void load() {
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    static void At(int h, int m, int s = 0) {
        // The clock function runs long after At has returned, so the time is captured by value;
        // references to the arguments would dangle.
        db::SetClock([=] { return db::DateTime::FromCivil(2026, 3, 10, h, m, s); });
    }
};

TEST_P(ServicesTest, NoNumberAndNoKeyAnswerWithoutTheDatabase) {
    // Not connected: any database call would throw.
    TPhoneRecord rec;
    rec.CallCount = 4;
    // False has two forms. With neither number nor key there is nothing to look for and the record
    // stays untouched. When a search was made and found nothing, the details are cleared, as the
    // next test shows.
    EXPECT_FALSE(FillPhoneRecord(&rec));
    EXPECT_EQ(rec.CallCount, 4) << "the record is left as it was";
    EXPECT_FALSE(FillPhoneRecord(nullptr));
}

TEST_P(ServicesTest, PhoneRecordOfKnownAndUnknownNumbers) {
    connect();
    TPhoneRecord known;
    known.Phone = QStringLiteral("89161234567");
    ASSERT_TRUE(FillPhoneRecord(&known));
    EXPECT_GT(known.PhoneKey, 0);
    EXPECT_EQ(known.CallCount, 15);
    EXPECT_EQ(known.StreetFrom, QStringLiteral("Ленина ул."));
    EXPECT_EQ(known.HouseTo, QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(known.LatFrom, 55.7561);
    EXPECT_EQ(known.GeoRegionTo, 2);
    EXPECT_EQ(known.Word1, QStringLiteral("ромашка"));
    EXPECT_EQ(known.CardCount, 1);
    EXPECT_GT(known.CardKey, 0);
    EXPECT_FALSE(known.isBlackList);

    // The same card by its key alone.
    TPhoneRecord byKey;
    // The number is left empty, so the key does the search and the number is filled in from the
    // card.
    byKey.PhoneKey = known.PhoneKey;
    ASSERT_TRUE(FillPhoneRecord(&byKey));
    EXPECT_EQ(byKey.Phone, QStringLiteral("89161234567"));

    TPhoneRecord banned;
    banned.Phone = QStringLiteral("5551234");
    ASSERT_TRUE(FillPhoneRecord(&banned));
    EXPECT_TRUE(banned.isBlackList);
    EXPECT_EQ(banned.BlackListComment, QStringLiteral("ложные вызовы"));
    EXPECT_EQ(banned.RefusalCount, 5);
    EXPECT_FALSE(banned.isAudioRobotEnabled);

    // An unknown number keeps its (cached) key and what its caller set, loses the rest.
    TPhoneRecord unknown = known;
    unknown.Phone = QStringLiteral("89990000000");
    unknown.PhoneKey = 0;
    unknown.OwnerKind = QStringLiteral("Driver");
    unknown.OwnerKey = 3;
    unknown.isReadOnly = true;
    EXPECT_FALSE(FillPhoneRecord(&unknown));
    EXPECT_EQ(unknown.Phone, QStringLiteral("89990000000"));
    EXPECT_EQ(unknown.OwnerKind, QStringLiteral("Driver"));
    EXPECT_EQ(unknown.OwnerKey, 3);
    EXPECT_TRUE(unknown.isReadOnly);
    EXPECT_TRUE(unknown.StreetFrom.isEmpty());
    EXPECT_EQ(unknown.CallCount, 0);
    EXPECT_EQ(unknown.CardKey, 0);
    EXPECT_DOUBLE_EQ(unknown.LatTo, 0);
    // The default for a number without a card is on, although the blacklisted card above has it
    // off. A reset that zeroed every field would get this wrong.
    EXPECT_TRUE(unknown.isAudioRobotEnabled);

    TPhoneRecord staleKey;
    staleKey.Phone = QStringLiteral("89990000000");
    // The search goes by the number and fails, yet the key stays, though no card of this number
    // stands behind it. A key above zero is therefore no proof that the card was found; the return
    // value is.
    staleKey.PhoneKey = 987654;
    EXPECT_FALSE(FillPhoneRecord(&staleKey));
    EXPECT_EQ(staleKey.PhoneKey, 987654);
}

TEST_P(ServicesTest, MobileNumbersByTheDirectoryOrByTheirCode) {
    connect();
    // With six local digits the known 5551234 is longer than a local number, so its answer of
    // false must come from the directory and not from its length. Numbers the directory lacks are
    // judged by prefix and city code.
    Server().NumPhoneDigits = 6;
    Server().PhoneInternationalPrefix = "+7";
    const std::pair<const char*, bool> cases[] = {
        {"5551234", false},      // known local number
        {"89161234567", true},   // known mobile
        {"84952123456", false},  // federal, the city's code
        {"89171234567", true},   // federal, a code the city does not have
        {"89521234567", true},   // "9521" is not inside "4952"
        {"+79161234567", true},  // international
        {"123456", false},       // no longer than a local number
        {"3123456789", false},   // no prefix at all
    };
    for (const auto& [phone, mobile] : cases)
        EXPECT_EQ(IsMobilePhone(QString::fromUtf8(phone)), mobile) << phone;
}

TEST_P(ServicesTest, NumberRewriteVipAndCarrier) {
    connect();
    QString out = QStringLiteral("untouched");
    // An empty number returns without writing, so the caller's text stays. In the calls below the
    // result is written even when no rule applies: the third call has to replace the shortened
    // number left by the second with the full one.
    GetPhoneFromPattern(QString(), false, true, false, false, out);
    EXPECT_EQ(out, QStringLiteral("untouched"));
    // The demo files an incoming caller as 7 and ten digits: the plus goes.
    GetPhoneFromPattern(QStringLiteral("+79161234567"), false, true, false, false, out);
    EXPECT_EQ(out, QStringLiteral("79161234567"));
    GetPhoneFromPattern(QStringLiteral("+79161234567"), true, true, false, false, out);
    EXPECT_EQ(out, QStringLiteral("+79161234567")) << "the rule is for incoming calls";
    GetPhoneFromPattern(QStringLiteral("+79161234567"), false, false, true, false, out);
    EXPECT_EQ(out, QStringLiteral("+79161234567")) << "the rule is not for SMS";

    EXPECT_GT(FindVIPByPhone(QStringLiteral("89035550101")), 0);
    EXPECT_EQ(FindVIPByPhone(QStringLiteral("89161234567")), 0);

    // Starting from -1, which no source or region has here, shows that both values are really
    // written.
    std::int32_t src = -1, region = -1;
    EXPECT_TRUE(GetOrderSrcByPhone(QStringLiteral("89161234567"), src, region));
    EXPECT_EQ(src, 1);
    EXPECT_EQ(region, 1);
    EXPECT_TRUE(GetOrderSrcByPhone(QStringLiteral("+79035550101"), src, region));
    EXPECT_EQ(src, 1);
    // A number that fits no source still counts as answered: true, with source and region set to 0
    // over the earlier 1. False is left for an empty number, so callers must look at the source as
    // well as at the result.
    EXPECT_TRUE(GetOrderSrcByPhone(QStringLiteral("4951234567"), src, region));
    EXPECT_EQ(src, 0);
    EXPECT_EQ(region, 0);
    EXPECT_FALSE(GetOrderSrcByPhone(QString(), src, region));
}

TEST_P(ServicesTest, TariffByKeyTimeOfDayServiceOrFirstEnabled) {
    // Tariff 3 ("Межгород", disabled) sorts before the night tariff: give it the window
    // 00:00-00:00, and link taxi service 2 to it alone.
    {
        auto a = admin();
        // 30 December 1899 is day zero of the OLE date type, so the value is a bare time of day,
        // midnight. The begin and end are equal on purpose: such a window holds one instant, not
        // the whole day.
        a->exec("UPDATE Rates SET TimeEnabled = 1, TimeBegin = ?, TimeEnd = ? WHERE UniKey = 3",
                {db::Value(db::DateTime::FromCivil(1899, 12, 30)),
                 db::Value(db::DateTime::FromCivil(1899, 12, 30))});
        a->exec("INSERT INTO LPSrc (UniKey, LPSrcName, isEnabled) VALUES (2, 'Вторая служба', 1)");
        a->exec("INSERT INTO LPSrcRateLink (LPSrc, Rate) VALUES (2, 3)");
    }
    connect();
    load();
    struct Case {
        int h, m, s;
        int key, service;
        int expected;
    } cases[] = {
        {23, 30, 0, 0, 0, 2},                       // night tariff across midnight
        {5, 0, 0, 0, 0, 2},   {12, 0, 0, 0, 0, 1},  // no window: the first enabled tariff
        {0, 0, 0, 0, 0, 3},  // 00:00-00:00 applies at midnight exactly, and comes first
        {0, 0, 1, 0, 0, 2},   {12, 0, 0, 3, 0, 3},  // a given key wins, enabled or not
        {12, 0, 0, 99, 0, 1},                       // a key no longer listed: the automatic choice
        {23, 30, 0, 0, 2, 3},  // the service's windows hold none: its linked tariff, though disabled
        {23, 30, 0, 0, 1, 2},  // service 1 has the night tariff among its own
    };
    // The edge is midnight. At 00:00:00 both tariff 3 and the night tariff apply and the one
    // sorted first wins; a second later the night tariff alone is left. The order of preference is
    // a listed key, then a window that holds the time, then the service's linked or the first
    // enabled tariff.
    for (const Case& c : cases) {
        At(c.h, c.m, c.s);
        TRateRecord rec;
        // No tariff has the key -1, so a record left unfilled cannot pass for a result.
        rec.UniKey = -1;
        GetRateRecord(c.key, c.service, rec);
        EXPECT_EQ(rec.UniKey, c.expected)
            << c.h << ":" << c.m << ":" << c.s << " key " << c.key << " service " << c.service;
    }
    At(23, 30);
    TRateRecord night;
    GetRateRecord(0, 0, night);
    EXPECT_EQ(night.RateName, QStringLiteral("Ночной"));
    // Currency counts ten-thousandths: 2000000 is 200 and the landing price 1500000 is 150.
    EXPECT_EQ(night.DefaultPrice, db::Currency{2000000});
    EXPECT_EQ(night.TIMETOCLIENT, 15);
    EXPECT_TRUE(night.TimeEnabled);
    EXPECT_EQ(night.PriceLanding, db::Currency{1500000});
    // The tariff comes first and the service second. Tariff 3 is linked to service 2 alone, so it
    // does not belong to service 1.
    EXPECT_TRUE(IsRateOfTaxiService(2, 1));
    EXPECT_FALSE(IsRateOfTaxiService(3, 1));
}

TEST_P(ServicesTest, ZoneOfAStreetAndHouseByPatternsOrByHouses) {
    // Садовая gets two rows: zone 4 for houses from 7 up, and zone 3 with "*" for the rest. House
    // 7 must take the specific row and its key; house 6 falls to the "*" row, which gives a zone
    // but no street key.
    admin()->exec("UPDATE COD_STREET SET Patterns = '7-', Parity = 0 WHERE NAME_STREET = 'Садовая ул.'");
    admin()->exec(
        "INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion, Patterns) VALUES ('Садовая ул.', 3, 2, '*')");
    connect();
    load();
    // Finds a street row's key by name and zone, since the keys are given out by the database.
    // Both sides are lowered because some cases write the street in another letter case.
    auto keyOf = [&](const char* street, int zone) {
        return admin()
            ->query("SELECT UniKey FROM COD_STREET WHERE ulower(NAME_STREET) = ulower(?) AND Zone = ?",
                    {db::Value(street), db::Value(zone)})["UniKey"]
            .asInt32();
    };
    // Method 1 matches the house's digits against the patterns and parity of the street's rows,
    // method 2 looks for the house itself, and 0 gives no zone. Region 0 means any region, while a
    // region that does not hold the street finds nothing. Zone and street key are separate
    // answers: house 11 on Ленина gets zone 2 without a key, and house 7 under method 2 gets a key
    // without a zone.
    struct Case {
        int method;
        const char* street;
        const char* house;
        int region;
        int zone;
        int streetKeyZone;  // the zone of the street row given back; 0: not set
    } cases[] = {
        {1, "Ленина ул.", "5", 0, 2, 2},     // odd, 1-9
        {1, "ленина УЛ.", "5", 1, 2, 2},     // any letter case, in its region
        {1, "Ленина ул.", "6", 0, 1, 0},     // even: the "*" row, no street key
        {1, "Ленина ул.", "11", 0, 2, 0},    // odd, beyond 9: the located row
        {1, "Ленина ул.", "12а", 0, 1, 0},   // the digits of "12а"
        {1, "Ленина ул.", "", 0, 2, 0},      // no house number
        {1, "Советская ул.", "3", 0, 2, 2},  // 1,3,7-15,20-
        {1, "Советская ул.", "5", 0, 1, 0},
        {1, "Советская ул.", "15", 0, 2, 2},
        {1, "Советская ул.", "16", 0, 1, 0},
        {1, "Советская ул.", "10000", 0, 2, 2},  // an open range ends at 10000
        {1, "Советская ул.", "10001", 0, 1, 0},
        {1, "Садовая ул.", "7", 0, 4, 4},  // 7-
        {1, "Садовая ул.", "6", 0, 3, 0},
        {1, "Ленина ул.", "5", 2, 0, 0},  // another region
        {1, "Нет такой", "5", 0, 0, 0},
        {2, "Ленина ул.", "12а", 0, 1, 1},  // the whole "12а" as the house
        {2, "Ленина ул.", "5, кв 3", 1, 2, 2},
        {2, "Ленина ул.", "7", 0, 0, 2},  // no such house: the located row
        {2, "Нет такой", "5", 0, 0, 0},
        {0, "Ленина ул.", "5", 0, 0, 0},  // no zone by house
    };
    for (const Case& c : cases) {
        Local().HowGetZoneByHouse = c.method;
        // Reset for every case, because 0 is also the expected answer when no key is given back; a
        // key left from the row before would hide that.
        std::int32_t streetKey = 0;
        double lat = 0, lon = 0;
        const std::int32_t zone = GetZoneFromStreet(
            1, QString::fromUtf8(c.street), QString::fromUtf8(c.house), c.region, streetKey, lat, lon);
        EXPECT_EQ(zone, c.zone) << c.method << " " << c.street << " " << c.house;
        // A streetKeyZone of 0 expects no key, so the row is looked up just for the cases that
        // name one.
        EXPECT_EQ(streetKey, c.streetKeyZone ? keyOf(c.street, c.streetKeyZone) : 0)
            << c.method << " " << c.street << " " << c.house;
    }
    Local().HowGetZoneByHouse = 2;
    std::int32_t key = 0;
    double lat = 0, lon = 0;
    GetZoneFromStreet(2, QStringLiteral("Ленина ул."), QStringLiteral("5"), 0, key, lat, lon);
    EXPECT_DOUBLE_EQ(lat, 55.7561);
    EXPECT_DOUBLE_EQ(lon, 37.6168);
    EXPECT_EQ(GetStreetAlternativeName(keyOf("Ленина ул.", 1)), QStringLiteral("улица Ленина"));
    EXPECT_EQ(GetStreetAlternativeName(-5), QString());
}

TEST_P(ServicesTest, ConsoleStatesByProfileThenDefault) {
    {
        // The profile's own choice wins when it is set, and NULL hands the decision to the
        // default. For profile 2 this shows state 1 by default and state 2 by choice, and hides
        // state 3 against its default. State 4 has no setting at all and stays hidden.
        auto a = admin();
        // State 1: no choice of the profile, shown by default. 2: shown by the profile, no
        // default. 3: hidden by the profile, shown by default. 4: neither set.
        a->exec("INSERT INTO ZakazPlaceVisibleDef (ZakazPlace, ConsoleType, isVisibleDef) VALUES (1, 7, 1)");
        a->exec(
            "INSERT INTO ZakazPlaceVisibleDef (ZakazPlace, ConsoleType, isVisibleDef) VALUES (2, 7, NULL)");
        a->exec("INSERT INTO ZakazPlaceVisibleDef (ZakazPlace, ConsoleType, isVisibleDef) VALUES (3, 7, 1)");
        a->exec(
            "INSERT INTO ZakazPlaceVisible (ZakazPlace, ConsoleType, Profile, isVisible) VALUES (1, 7, 2, "
            "NULL)");
        a->exec(
            "INSERT INTO ZakazPlaceVisible (ZakazPlace, ConsoleType, Profile, isVisible) VALUES (2, 7, 2, "
            "1)");
        a->exec(
            "INSERT INTO ZakazPlaceVisible (ZakazPlace, ConsoleType, Profile, isVisible) VALUES (3, 7, 2, "
            "0)");
        a->exec(
            "INSERT INTO ZakazPlaceVisible (ZakazPlace, ConsoleType, Profile, isVisible) VALUES (4, 7, 2, "
            "NULL)");
    }
    connect(2, 2);
    QString filter = QStringLiteral("kept");
    GetConsoleStatesFilter(7, filter);
    EXPECT_EQ(filter, QStringLiteral(" IN (1,2)"));
    // With no state to show the old filter is replaced by an empty text, not by " IN ()", which is
    // not valid in standard SQL.
    GetConsoleStatesFilter(9, filter);
    EXPECT_EQ(filter, QString()) << "no state shown";
    // The profile is read from the session at each call, so changing it there is enough. Profile 1
    // has no rows of its own for this console, so states 1 and 3 come from the defaults.
    Session().user.UserProfile = 1;
    GetConsoleStatesFilter(7, filter);
    EXPECT_EQ(filter, QStringLiteral(" IN (1,3)")) << "another profile sees the defaults";
}

TEST_P(ServicesTest, OrderSourcesTaxiServicesCardsAndTaxiNumbers) {
    // Done before load(), so that the look-ups read the source as already disabled.
    admin()->exec("UPDATE OrdersSrc SET isEnabled = 0 WHERE UniKey = 3");
    connect();
    load();
    EXPECT_EQ(FindOrderSrcByChannel(QStringLiteral("trunk1")), 1);
    EXPECT_EQ(FindOrderSrcByChannel(QStringLiteral("TRUNK1")), 0) << "names compare exactly";
    EXPECT_EQ(FindOrderSrcByChannel(QStringLiteral("app")), 0) << "a disabled source";
    EXPECT_EQ(FindOrderSrcByChannel(QString()), 0);
    EXPECT_EQ(GetOrderSrcName(2), QStringLiteral("Сайт"));
    EXPECT_EQ(GetOrderSrcName(0), QStringLiteral("---"));
    EXPECT_EQ(GetTaxiServiceName(1), QStringLiteral("Такси ДОРВИК"));
    EXPECT_EQ(GetTaxiServiceName(42), QStringLiteral("---"));
    EXPECT_EQ(GetOrderSrcLPSrc(1), 1);
    EXPECT_EQ(GetOrderSrcLPSrc(77), 1) << "an unknown source: the first with an enabled service";

    // The number goes in and out. With key 0 the card is searched by number; with a key the number
    // is replaced by the card's own, so "typed" turns into 1001. When nothing is found the result
    // is 0 and the text stays as typed.
    QString number = QStringLiteral("1001");
    TCardInfo info;
    const std::int32_t card = FindCard(number, 0, info);
    EXPECT_GT(card, 0);
    EXPECT_EQ(info.ActiveBalance, db::Currency{15000000});  // 500 and the demo's top-up of 1000
    EXPECT_DOUBLE_EQ(info.Discount, 5);
    EXPECT_TRUE(info.isEnabled && info.isHasCash);
    QString byKey = QStringLiteral("typed");
    EXPECT_EQ(FindCard(byKey, card, info), card);
    EXPECT_EQ(byKey, QStringLiteral("1001"));
    QString none = QStringLiteral("9999");
    EXPECT_EQ(FindCard(none, 0, info), 0);
    EXPECT_EQ(none, QStringLiteral("9999"));

    // The call signs in force depend on the date. On the fixed 10 March an assignment that began
    // on 1 March and has no end is in force.
    At(12, 0);
    const std::int32_t driver = admin()->query("SELECT MIN(UniKey) AS k FROM DRIVERS")["k"].asInt32();
    const std::int32_t other = admin()->query("SELECT MAX(UniKey) AS k FROM DRIVERS")["k"].asInt32();
    QString message;
    // Zero means the call sign was assigned; a refusal gives a positive number and puts the reason
    // in the message. The empty last date leaves the assignment open.
    EXPECT_EQ(SetDriverTaxiNum(driver, 0, db::Value(), db::DateTime::FromCivil(2026, 3, 1), db::Value(), 777,
                               message),
              0);
    EXPECT_EQ(FindDriverByTaxiNum(777), driver);
    EXPECT_EQ(GetDriverTaxiNums(driver), QStringLiteral("101, 777")) << "his own call sign stays in force";
    EXPECT_EQ(GetDriverTaxiNums(0), QString());
    // From 5 March without an end overlaps the first driver's open period from 1 March, so the
    // same number cannot go to a second driver.
    EXPECT_GT(SetDriverTaxiNum(other, 0, db::Value(), db::DateTime::FromCivil(2026, 3, 5), db::Value(), 777,
                               message),
              0);
    EXPECT_TRUE(message.contains(QStringLiteral("777"))) << message.toStdString();
    EXPECT_EQ(FindDriverByTaxiNum(777), driver) << "the refused assignment was not written";
    EXPECT_EQ(FindDriverByTaxiNum(31337), 0);
}

TEST_P(ServicesTest, ZonePolygonsNeedBothZoneRights) {
    connect(2, 2);
    load();
    // Counts in the database through the admin connection, so the check does not depend on the
    // polygons held in memory.
    auto points = [&] {
        return admin()->query("SELECT COUNT(*) AS n FROM ZoneRect WHERE Zone = 1")["n"].asInt();
    };
    const auto before = points();
    // Without the rights both calls return quietly and change nothing; the caller gets no error to
    // react to.
    ClearZoneRect(1);
    AddZoneRectPoint(1, 55.1, 37.2);
    EXPECT_EQ(points(), before) << "an operator has no zone rights";

    Session().user.UserProfile = 1;
    // The rights are loaded for the session's profile, so they must be read again after the
    // profile changes. Until then the operator's rights stay in force.
    Session().LoadUserRights();
    // Clearing first makes the count exact: the zone's demo points go and just the two added below
    // remain.
    ClearZoneRect(1);
    AddZoneRectPoint(1, 55.1, 37.2);
    AddZoneRectPoint(1, 55.2, 37.3);
    EXPECT_EQ(points(), 2);
    // This is the copy in memory. Two points here, matching the database, show that the changes
    // also refreshed what the look-ups read.
    db::Recordset& rect = Refs().ref("ZoneRect");
    int mine = 0;
    for (rect.first(); !rect.eof(); rect.next()) mine += rect["Zone"].asInt() == 1;
    EXPECT_EQ(mine, 2) << "the polygons were read again";
}

// Each ServicesTest case runs once per backend. The backend's name becomes part of the test's
// name, so it must be unique and made of letters, digits and underscores, or GoogleTest refuses
// it.
INSTANTIATE_TEST_SUITE_P(Backends, ServicesTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
