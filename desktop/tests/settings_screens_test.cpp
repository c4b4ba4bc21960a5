// The server settings screen and the About box.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cstdlib>
#include <memory>

#include "desktop/admin/about.h"
#include "desktop/admin/local_prop.h"
#include "desktop/admin/server_prop.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"
#include "platform/sys/ini_file.h"

namespace dorvik::desktop::test {
namespace {

// Runs the real settings dialogs and the About box against a live database, once per backend.
// Tests put known values into PROPERTIES with SQL, build a dialog, drive it by calls or clicks,
// then compare up to three places: the stored row, the copy in Server() and the ini file. Where a
// check depends on Server(), the references are loaded again after the SQL and before the dialog
// is built.
class SettingsScreensTest : public DesktopTest {
  protected:
    // The base set-up can mark the test as skipped, but that leaves only the base function. The
    // check after it keeps this one from connecting when the test is not going to run.
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connectAsAdministrator();
        Refs().LoadServerProperties();
        // This sets a path and creates no file, so a test can tell from the file's absence that a
        // refused OK wrote nothing.
        ini_ = dir_->path() + QStringLiteral("/dorvik.ini");
    }
    // Asks the database anew on each call, so the result is what is stored and not what a dialog
    // or Server() remembers. The name is pasted into the SQL text, so pass literal column names;
    // the alias gives the result one fixed field name. PROPERTIES is used as a one-row table,
    // hence no WHERE.
    db::Value column(const std::string& name) {
        return admin()->query("SELECT " + name + " AS v FROM PROPERTIES")["v"];
    }
    QString ini_;
};

TEST_P(SettingsScreensTest, OkWritesOnlyWhatChangedAndKeepsUntouchedNulls) {
    // The two NULLs are probes: a dialog that wrote back what its controls display would turn them
    // into real values. The two names must turn up inside the captions of the alarm choice.
    admin()->exec(
        "UPDATE PROPERTIES SET HourPayAddMin = NULL, JWaitNewSend = NULL, GlobalZoneName = 'Стоянка', "
        "GlobalRegionName = 'Район'");
    Refs().LoadServerProperties();
    TFormServerProp d(ini_);
    auto* alert = d.findChild<QComboBox*>(QStringLiteral("JSendAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->itemText(2), QStringLiteral("всем водителям в Стоянка"));
    EXPECT_EQ(alert->itemText(3), QStringLiteral("всем водителям в Район"));

    // Pictures are taken when the variable is set to something. Switching the page for them edits
    // no value, so the OK below still has nothing to write.
    if (!qEnvironmentVariable("DORVIK_SHOTS").isEmpty()) {
        SaveShot(d, QStringLiteral("server_settings"));
        d.showTab(QStringLiteral("Таксометр: Общие"));
        SaveShot(d, QStringLiteral("server_settings_taxometer"));
    }
    // The first OK comes with no edits: it must succeed, leave the list of written columns empty
    // and keep the NULL. The same dialog is then edited and confirmed again, so OKClick has to
    // leave it usable.
    ASSERT_TRUE(d.OKClick());
    EXPECT_TRUE(d.written.empty());
    EXPECT_TRUE(column("HourPayAddMin").isNull());

    // Three edits with different ends: a number that must reach both the row and Server(), a login
    // type that also goes to the ini, and a text with blanks around it, where "  +7  " is stored
    // as "+7".
    d.setValue("CurrentCommandTimeOut", db::Value(77));
    d.setValue("AuthType", db::Value(2));
    d.setValue("PhoneInternationalPrefix", db::Value("  +7  "));
    ASSERT_TRUE(d.OKClick());
    EXPECT_EQ(column("CurrentCommandTimeOut").asInt(), 77);
    EXPECT_EQ(column("PhoneInternationalPrefix").asText(), "+7");
    EXPECT_TRUE(column("HourPayAddMin").isNull()) << "a NULL nobody touched stays NULL";
    EXPECT_TRUE(column("JWaitNewSend").isNull());
    // the workplace takes the values from the written row, and the login type reaches dorvik.ini
    EXPECT_EQ(Server().CurrentCommandTimeOut, 77);
    EXPECT_EQ(Server().AuthType, 2);
    // The fallback of -1 stands for a missing key, so this cannot pass when the ini was never
    // written.
    EXPECT_EQ(sys::IniFile(ini_.toStdString()).GetInt("MAIN", "AuthType", -1), 2);
}

// "использовать аудио шаблон:" offers the voice robot's patterns of calls to the client; a
// database that cannot give them says so instead of showing an empty list.
TEST_P(SettingsScreensTest, TheAudioPatternChoiceListsTheOutgoingPatternsOrSaysWhyNot) {
    // One pattern of each direction is added: the one with InOut 0 must stay out of the choice,
    // the one with InOut 1 must be in it.
    admin()->exec("INSERT INTO AudioPattern (InOut, PatternName) VALUES (0, 'Входящий звонок')");
    admin()->exec("INSERT INTO AudioPattern (InOut, PatternName) VALUES (1, 'Машина у подъезда')");
    QStringList expected;
    // The expected names are read from the table instead of being listed here, because it may hold
    // other patterns besides the two just added.
    db::Recordset outgoing = admin()->query("SELECT PatternName FROM AudioPattern WHERE InOut = 1");
    for (outgoing.first(); !outgoing.eof(); outgoing.next())
        expected << QString::fromStdString(outgoing["PatternName"].asText());
    ASSERT_TRUE(expected.contains(QStringLiteral("Машина у подъезда")));
    // Builds a new dialog per call, so the list is filled from the table as it stands at that
    // moment. Blank entries, meaning "nothing chosen", are left out. If the control is not a combo
    // box the result is empty, which the first comparison would catch because a known name is
    // expected.
    auto offered = [&] {
        TFormServerProp d(ini_);
        auto* box = qobject_cast<QComboBox*>(d.control("JSendAudioTimeToClientPattern"));
        QStringList items;
        for (int i = 0; box && i < box->count(); ++i)
            if (!box->itemText(i).isEmpty())
                items << box->itemText(i);
        return items;
    };
    QStringList items = offered();
    // The query has no ORDER BY, so both lists are sorted and the comparison is about content, not
    // order.
    items.sort();
    expected.sort();
    EXPECT_EQ(items, expected);
    // The text after << is evaluated when the check fails, that is when there is a message, so
    // front() is not called on an empty list.
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().text.toStdString();

    // Renaming the table makes the dialog's query fail for real. The dialog must still open, with
    // an empty choice and an error that names the table; letter case is ignored there because a
    // backend may report the name in its own case.
    admin()->exec("ALTER TABLE AudioPattern RENAME TO AudioPatternAway");
    EXPECT_TRUE(offered().isEmpty());
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_EQ(ui_.messages.front().caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(ui_.messages.front().text.contains(QStringLiteral("AudioPattern"), Qt::CaseInsensitive))
        << ui_.messages.front().text.toStdString();
    admin()->exec("ALTER TABLE AudioPatternAway RENAME TO AudioPattern");
}

TEST_P(SettingsScreensTest, AMissingRequiredChoiceStopsBeforeAnythingIsWritten) {
    // The smallest existing key gives a valid choice whatever keys the database uses, and 30 is
    // the known value that must survive the refused OK.
    admin()->exec(
        "UPDATE PROPERTIES SET ZakazExitTypeDef = (SELECT MIN(UniKey) FROM ZakazExit), CurrentCommandTimeOut "
        "= 30");
    Refs().LoadServerProperties();
    TFormServerProp d(ini_);
    // A valid edit goes together with the emptied required choice. Since 99 must not be stored
    // either, the check of required fields has to come before the first write, not between the
    // columns.
    d.setValue("CurrentCommandTimeOut", db::Value(99));
    d.setValue("ZakazExitTypeDef", db::Value());
    EXPECT_FALSE(d.OKClick());
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не выбрано значение: Вид завершения заказа (по умолчанию):")));
    EXPECT_EQ(column("CurrentCommandTimeOut").asInt(), 30);
    EXPECT_EQ(Server().CurrentCommandTimeOut, 30);
    // This holds because no OK has succeeded yet in this test; a successful one may create the
    // ini.
    EXPECT_FALSE(QFile::exists(ini_));

    // three state lists store their own default for an empty choice
    d.setValue("ZakazExitTypeDef", column("ZakazExitTypeDef"));
    admin()->exec("UPDATE PROPERTIES SET ZakazPlaceBegin = 5");
    // A second dialog is built so that it starts from the 5 just stored. The choice is then
    // emptied, and OK stores 13 in place of NULL.
    TFormServerProp e(ini_);
    e.setValue("ZakazPlaceBegin", db::Value());
    ASSERT_TRUE(e.OKClick());
    EXPECT_EQ(column("ZakazPlaceBegin").asInt(), 13);
}

TEST_P(SettingsScreensTest, EachControlDrivesOnlyItsOwnRule) {
    // JisEnabled is stored as 0, the state that greys the sub-page further down when the user
    // unticks the box. The dialog must nevertheless open with it enabled: the rule acts on clicks,
    // not on loading.
    admin()->exec("UPDATE PROPERTIES SET JisEnabled = 0, JDistribution = 2");
    TFormServerProp d(ini_);
    QWidget* general = d.tab(QStringLiteral("Таксометр: Общие"));
    ASSERT_NE(general, nullptr);
    QWidget* queue = d.control("JToEndQueue");
    // opened enabled whatever is stored
    EXPECT_TRUE(general->isEnabled());
    EXPECT_TRUE(queue->isEnabled());

    d.findChild<QCheckBox*>(QStringLiteral("JToEndQueueChangeZone"))->click();
    EXPECT_TRUE(general->isEnabled()) << "the queue's tick box leaves the sub-pages alone";
    auto* alert = d.findChild<QComboBox*>(QStringLiteral("JSendAlert"));
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the test sets the
    // index and then emits the signal itself. Without the emit, the dialog's handler for it would
    // not run.
    alert->setCurrentIndex(2);
    emit alert->activated(2);
    EXPECT_TRUE(queue->isEnabled()) << "the alarm choice leaves the queue group alone";

    auto* dist = d.findChild<QComboBox*>(QStringLiteral("JDistribution"));
    // Index 1 switches the queue group off and index 0 brings it back, so the rule is checked in
    // both directions.
    dist->setCurrentIndex(1);
    emit dist->activated(1);
    EXPECT_FALSE(queue->isEnabled());
    dist->setCurrentIndex(0);
    emit dist->activated(0);
    EXPECT_TRUE(queue->isEnabled());
    auto* on = d.findChild<QCheckBox*>(QStringLiteral("JisEnabled"));
    // The box starts unticked from the stored 0, so two clicks are needed to arrive at "unticked
    // by the user".
    on->click();  // ticked
    on->click();  // unticked
    EXPECT_FALSE(general->isEnabled());

    // the clear button beside the exchange list empties only that list
    admin()->exec("UPDATE PROPERTIES SET HourPayZakazPlace = 5, ZembaAutoSendOrderState = 5");
    // Both lists start at 5 in a new dialog, so clearing the wrong one, or both, would show. No OK
    // follows: value() reads the controls, not the row.
    TFormServerProp e(ini_);
    e.findChild<QPushButton*>(QStringLiteral("ClearZembaAutoSendOrderState"))->click();
    EXPECT_TRUE(e.value("ZembaAutoSendOrderState").isNull());
    EXPECT_EQ(e.value("HourPayZakazPlace").asInt(), 5);
}

// The pages stand in the order of the rights table, and captions that quote a word keep
// everything after the quote.
TEST_P(SettingsScreensTest, PagesInOrderAndQuotedCaptionsWhole) {
    TFormServerProp d(ini_);
    QStringList pages;
    for (int i = 0; i < d.tabs()->count(); ++i) {
        // Cuts a title such as "Page: Sub" down to "Page" and drops repeats that follow each
        // other. A page that came back after a different one would be listed twice, so the
        // comparison also catches pages that are mixed up.
        const QString page = d.tabs()->tabText(i).section(QStringLiteral(": "), 0, 0);
        if (pages.isEmpty() || pages.last() != page)
            pages << page;
    }
    EXPECT_EQ(pages,
              (QStringList{"Разное", "Тарифы", "Телефония", "SMS", "Контроль", "Таксометр", "WEB", "Карты"}));
    // Sub-pages stand in a page control of their page, in order; the drivers' module's switch
    // stands above its sub-pages.
    const std::pair<const char*, QStringList> subs[] = {
        {"Разное", {"Страница 1", "Страница 2", "Страница 3"}},
        {"Телефония", {"Общие", "Робот", "Цвета"}},
        {"Таксометр",
         {"Общие", "Распределение", "Заказы", "Видимость", "GPS/ГЛОНАСС", "Специальное", "Обновление"}},
    };
    for (const auto& [page, expected] : subs) {
        // tab() takes either a page title or "page: sub-page". Both forms are checked here: the
        // page gives the host of the inner tabs, and the longer form must give the very widget
        // that stands first in them.
        QWidget* host = d.tab(QString::fromUtf8(page));
        ASSERT_NE(host, nullptr) << page;
        auto* inner = host->findChild<QTabWidget*>();
        ASSERT_NE(inner, nullptr) << page;
        QStringList got;
        for (int i = 0; i < inner->count(); ++i) got << inner->tabText(i);
        EXPECT_EQ(got, expected) << page;
        EXPECT_EQ(d.tab(QString::fromUtf8(page) + QStringLiteral(": ") + expected.first()), inner->widget(0))
            << page;
    }
    QWidget* drivers = d.tab(QStringLiteral("Таксометр"));
    EXPECT_TRUE(drivers->isAncestorOf(d.control("JisEnabled")));
    // The dialog is not shown in this test, so isVisible() would be false. isVisibleTo() asks
    // whether the switch would be seen once its page is.
    EXPECT_TRUE(d.control("JisEnabled")->isVisibleTo(drivers));
    EXPECT_FALSE(drivers->findChild<QTabWidget*>()->isAncestorOf(d.control("JisEnabled")));
    // Naming a sub-page has to turn two tab widgets, the outer one to the page and the inner one
    // to the sub-page.
    d.showTab(QStringLiteral("Таксометр: Заказы"));
    EXPECT_EQ(d.tabs()->currentWidget(), drivers);
    EXPECT_EQ(drivers->findChild<QTabWidget*>()->currentWidget(), d.tab(QStringLiteral("Таксометр: Заказы")));
    const std::pair<const char*, const char*> captions[] = {
        {"isOpenLockedZakaz", "Открывать блокированные заказы в режиме \"Только для чтения\""},
        {"IsSingleCity", "При оформлении заказа использовать режим \"одного города\""},
        {"JPredvZakaz", "автоматически менять статус на \"автопоиск\" у предварительных заказов"},
        {"JCloseOtkaz", "закрывать заказ при выборе водителем статуса \"Отказ клиента\""},
        {"JGetTimeToClient", "требовать ввод \"времени до клиента\" при приеме водителем заказа"},
        {"JSetFree", "разрешать водителю устанавливать состояния \"Занят\" и \"Свободен\""},
    };
    for (const auto& [column, caption] : captions) {
        auto* box = qobject_cast<QCheckBox*>(d.control(column));
        ASSERT_NE(box, nullptr) << column;
        EXPECT_EQ(box->text(), QString::fromUtf8(caption)) << column;
    }
    // For a choice made with radio buttons, control() returns the container, and the buttons are
    // found below it in the order of the object tree. That order is why index 0 can stand for the
    // first option.
    const QList<QRadioButton*> window = d.control("JClientMainWindow")->findChildren<QRadioButton*>();
    ASSERT_EQ(window.size(), 2);
    EXPECT_EQ(window[0]->text(),
              QStringLiteral("использовать диалоговое окно \"Новый заказ\" + список свободных заказов"));
}

// Every page shows its settings in their groups with their own captions: the two order
// groups of the drivers' application apart, the SMS times under their periods, the phone
// formats as a table of rows and columns, the duplicate checks and the journal together.
TEST_P(SettingsScreensTest, EachSettingStandsInItsGroupWithItsCaption) {
    TFormServerProp d(ini_);
    // Climbs from the control to the nearest group box and returns its title, or an empty string
    // when it reaches the dialog without meeting one. With nested groups the innermost wins.
    auto groupOf = [&](const char* column) {
        for (QWidget* w = d.control(column); w && w != &d; w = w->parentWidget())
            if (auto* g = qobject_cast<QGroupBox*>(w))
                return g->title();
        return QString();
    };
    const std::pair<const char*, std::vector<const char*>> groups[] = {
        {"В списке свободных (не занятых) заказов показывать:",
         {"JFreeShowPrice", "JFreeShowPayType", "JFreeShowPredv", "JFreeShowDiscount"}},
        {"В сообщении о новом заказе показывать следующую информацию:",
         {"JShowPrice", "JShowNewClearing", "JShowDiscount"}},
        {"Разрешить отправку с приоритетом \"низкий\" в период:",
         {"SMS_TimePriorityFrom", "SMS_TimePriorityTo"}},
        {"Срок жизни SMS сообщения в очереди на отправку:", {"SMSTTLHigh", "SMSTTLNormal", "SMSTTLLow"}},
        {"Проверять на дубликаты при вводе данных водителей",
         {"isControlDriverFIO", "isControlDriverPassport", "isControlDriverCardNum"}},
        {"Записывать в журнал следующие события:", {"JJournalLogin", "JJournalChangeZone"}},
        {"Автоматическая установка даты/времени в заказе при изменении статуса заказа:",
         {"ZakazPlaceBegin", "HourPayZakazPlace", "ZakazPlaceDateTaxiWait", "ZakazPlaceDateTaxiGo"}},
        {"Очередь водителей для распределения заказов", {"JToEndQueue", "JToEndQueueChangeZone"}},
        {"Режим аутентификации на сервере", {"AuthType"}},
        {"Версия протокола обмена сервера, выдаваемая мобильному приложению:",
         {"VOvorezVersion", "VOvorezVersionStr"}},
    };
    for (const auto& [caption, columns] : groups)
        for (const char* c : columns) EXPECT_EQ(groupOf(c), QString::fromUtf8(caption)) << c;
    EXPECT_EQ(groupOf("isControlTaxiNum"), QString()) << "not a duplicate check";

    // The phone formats: each number of a row under its column's heading, each row once.
    QWidget* phones = d.tab(QStringLiteral("Телефония: Общие"));
    ASSERT_NE(phones, nullptr);
    // Counts labels with the row's heading; two would mean that the row was laid out twice.
    int international = 0;
    for (QLabel* l : phones->findChildren<QLabel*>())
        international += l->text() == QStringLiteral("международный");
    EXPECT_EQ(international, 1);
    // Relies on the layout's structure: the grid must be the first item in the layout of the
    // widget that holds this control. Putting something above the table breaks the lookup.
    auto* table = qobject_cast<QGridLayout*>(
        d.control("NumPhoneDigitsFederal")->parentWidget()->layout()->itemAt(0)->layout());
    ASSERT_NE(table, nullptr);
    // Finds the control's row and column, then reads the heading in column 0 of that row and in
    // row 0 of that column, joined by "|". A control outside the grid leaves both positions at -1,
    // so both texts come out empty and the comparison fails.
    auto cellOf = [&](const char* column) {
        int row = -1, col = -1, rs = 0, cs = 0;
        table->getItemPosition(table->indexOf(d.control(column)), &row, &col, &rs, &cs);
        auto text = [&](int r, int c) {
            QLayoutItem* i = table->itemAtPosition(r, c);
            auto* l = i ? qobject_cast<QLabel*>(i->widget()) : nullptr;
            return l ? l->text() : QString();
        };
        return text(row, 0) + QLatin1Char('|') + text(0, col);
    };
    EXPECT_EQ(cellOf("PhoneInternationalPrefix"), QStringLiteral("международный|Префикс"));
    EXPECT_EQ(cellOf("NumPhoneDigitsFederal"),
              QStringLiteral("федеральный\n(междугородний)|Кол-во символов"));
    EXPECT_EQ(cellOf("MaskPhoneDigitsFederal"), QStringLiteral("федеральный\n(междугородний)|Маска ввода"));

    // The substitute version stands beside its choice, the TTLs have their unit.
    const QList<QRadioButton*> version = d.control("VOvorezVersion")->findChildren<QRadioButton*>();
    ASSERT_EQ(version.size(), 2);
    EXPECT_EQ(version[1]->text(), QStringLiteral("заменять на:"));
    // A shared parent is the test's measure of "beside": the edit field and the radio button stand
    // in the same container.
    EXPECT_EQ(version[1]->parentWidget(), d.control("VOvorezVersionStr")->parentWidget());
    bool minutes = false;
    for (QLabel* l : d.control("SMSTTLHigh")->parentWidget()->findChildren<QLabel*>())
        minutes |= l->text() == QStringLiteral("мин");
    EXPECT_TRUE(minutes);
    // The password of the photo server is not shown.
    EXPECT_EQ(qobject_cast<QLineEdit*>(d.control("PasswordFileServer"))->echoMode(), QLineEdit::Password);
}

// The limits of the passengers' port stand on the WEB page in two groups of their own, each
// with its unit; the values shown are the row's, the ones typed and taken with OK are
// written and shown again by the next dialog, and the page fits a 1366x768 screen with OK
// and Cancel and every limit with its caption in sight.
TEST_P(SettingsScreensTest, ThePassengersPortLimitsShowTheirUnitsAndAreSaved) {
    // These two get values of the test's own, which the table below expects as 6 and 9; the other
    // limits are expected as the test database supplies them.
    admin()->exec("UPDATE PROPERTIES SET WEBAuthAttempts = 6, WEBAddressConnections = 9");
    Refs().LoadServerProperties();
    const QString codes = QStringLiteral(
                      "Ограничения для приложений пассажиров: коды по SMS и вход (0 - без ограничения):"),
                  load = QStringLiteral("Подключения, расчеты цены и PIN коды (0 - без ограничения):");
    // The group member is a reference to one of the two strings above, so those must outlive the
    // table. Among the typed values, "0" for a limit stored as 10 checks that "no limit" can be
    // entered, and "5000" starts from a stored 0.
    const struct {
        const char* name;
        const char* unit;
        const QString& group;
        int stored;         // the row's value before the dialog
        const char* typed;  // what the user types, nullptr: left alone
    } limits[] = {
        {"WEBCodeInterval", "сек", codes, 60, "90"},       {"WEBCodeDayLimit", "шт", codes, 5, nullptr},
        {"WEBCodeAddressLimit", "шт", codes, 10, "0"},     {"WEBAuthAttempts", "шт", codes, 6, nullptr},
        {"WEBAuthAddressAttempts", "шт", codes, 20, "25"}, {"WEBAuthLockTime", "сек", codes, 300, "900"},
        {"WEBRoutePriceLimit", "шт", load, 30, "12"},      {"WEBMaxConnections", "шт", load, 0, "5000"},
        {"WEBAddressConnections", "шт", load, 9, "4"},     {"WEBPinFailureLimit", "шт", load, 100, nullptr},
    };
    // Held by pointer so that the first dialog can be destroyed before the second is built to read
    // the saved row.
    auto d = std::make_unique<TFormServerProp>(ini_);
    QWidget* web = d->tab(QStringLiteral("WEB"));
    ASSERT_NE(web, nullptr);
    for (const auto& l : limits) {
        QWidget* control = d->control(l.name);
        ASSERT_NE(control, nullptr) << l.name;
        EXPECT_TRUE(web->isAncestorOf(control)) << l.name;
        QString group;
        for (QWidget* w = control; w && w != d.get(); w = w->parentWidget())
            if (auto* g = qobject_cast<QGroupBox*>(w)) {
                group = g->title();
                break;
            }
        EXPECT_EQ(group, l.group) << l.name;
        bool hasUnit = false;
        for (QLabel* u : control->parentWidget()->findChildren<QLabel*>())
            hasUnit |= u->text() == QString::fromUtf8(l.unit);
        EXPECT_TRUE(hasUnit) << l.name;
        EXPECT_EQ(d->value(l.name).asInt(), l.stored) << l.name;
    }

    // Height set aside for the window manager's own parts: of 768 pixels the dialog may use 698.
    constexpr int kWindowManagerShare = 70;
    // The page is brought to the front before measuring, because the checks below need its
    // controls to be visible.
    d->showTab(QStringLiteral("WEB"));
    EXPECT_LE(d->minimumSizeHint().width(), 1366);
    EXPECT_LE(d->minimumSizeHint().height() + kWindowManagerShare, 768);
    // Takes the preferred size but cuts each side to 1366x698, so the checks that follow see the
    // dialog as it would be on the small screen.
    d->resize(d->sizeHint().boundedTo(QSize(1366, 768 - kWindowManagerShare)));
    Activate(d.get());
    // isVisible() alone would also accept a control lying outside the window, so the control's
    // rectangle is moved into the dialog's coordinates and must fit there completely.
    auto inSight = [&](QWidget* w) {
        return w->isVisible() && d->rect().contains(QRect(w->mapTo(d.get(), QPoint(0, 0)), w->size()));
    };
    EXPECT_TRUE(inSight(d->okButton()));
    EXPECT_TRUE(inSight(d->cancelButton()));
    for (const auto& l : limits) {
        QWidget* control = d->control(l.name);
        EXPECT_TRUE(inSight(control)) << l.name;
        // The caption whole beside its control (the control stands in a row with its unit).
        QLabel* caption = nullptr;
        // A form knows the row's container as its field, not the control inside it, hence
        // parentWidget(). Forms that do not own the container return null, and the first one that
        // finds a label is kept.
        for (QFormLayout* form : d->findChildren<QFormLayout*>())
            if (!caption)
                caption = qobject_cast<QLabel*>(form->labelForField(control->parentWidget()));
        ASSERT_NE(caption, nullptr) << l.name;
        EXPECT_TRUE(inSight(caption)) << l.name;
        // A label narrower than its preferred width would have its text cut off.
        EXPECT_GE(caption->width(), caption->sizeHint().width()) << l.name;
    }
    if (!qEnvironmentVariable("DORVIK_SHOTS").isEmpty())
        SaveShot(*d, QStringLiteral("server_settings_web"));

    // Typed as the user types them, then OK.
    for (const auto& l : limits) {
        if (!l.typed)
            continue;
        QWidget* control = d->control(l.name);
        // Press and Type are given the dialog and not the control, so the focus decides where the
        // keys go. Ctrl+A then selects the old number, so that typing replaces it: 60 becomes 90
        // and not a mix of both.
        control->setFocus();
        Press(d.get(), Qt::Key_A, Qt::ControlModifier);
        Type(d.get(), QString::fromUtf8(l.typed));
    }
    // Clicks the button itself instead of calling OKClick, so its connection and the closing of
    // the dialog are tested too.
    d->okButton()->click();
    EXPECT_FALSE(d->isVisible()) << "OK closed the dialog";
    d.reset();
    TFormServerProp again(ini_);
    for (const auto& l : limits) {
        // A limit left alone must keep its stored value, so the loop also shows that OK did not
        // disturb the others.
        const int expected = l.typed ? std::atoi(l.typed) : l.stored;
        EXPECT_EQ(column(l.name).asInt(), expected) << l.name;
        EXPECT_EQ(again.value(l.name).asInt(), expected) << l.name;
    }
}

TEST_P(SettingsScreensTest, HiddenPagesStillKeepTheirValuesAndTheTickLists) {
    // The pages are hidden through the user's rights, which have to be loaded again before the
    // dialog is built because the change was made straight in the table.
    admin()->exec("UPDATE ProfileRights SET PValue = 0 WHERE SNameIn = 'SP_TabJAVA' AND DNameIn = 'Visible'");
    Session().LoadUserRights();
    admin()->exec("UPDATE PROPERTIES SET JWaitNewSend = 12");
    TFormServerProp d(ini_);
    for (int i = 0; i < d.tabs()->count(); ++i)
        EXPECT_EQ(d.tabs()->isTabVisible(i), !d.tabs()->tabText(i).startsWith(QStringLiteral("Таксометр")))
            << d.tabs()->tabText(i).toStdString();
    ASSERT_TRUE(d.OKClick());
    EXPECT_EQ(column("JWaitNewSend").asInt(), 12);

    // a changed version tick is written; the connection kinds as they stand
    ASSERT_GE(d.Versions->count(), 2);
    // Flips whatever state the database holds, so there is a real change to write in either case.
    // The result is read from the lowest UniKey, which means that the list must stand in key order
    // for item 0 to be the same row.
    const bool was = d.Versions->item(0)->checkState() == Qt::Checked;
    d.Versions->item(0)->setCheckState(was ? Qt::Unchecked : Qt::Checked);
    d.ClientTypes->item(0)->setCheckState(Qt::Checked);
    ASSERT_TRUE(d.OKClick());
    auto c = admin();
    EXPECT_EQ(c->query("SELECT isEnabled FROM DriverClientVersion ORDER BY UniKey")["isEnabled"].asBool(),
              !was);
    EXPECT_TRUE(
        c->query("SELECT isEnabledDriver FROM DriverClientType ORDER BY UniKey")["isEnabledDriver"].asBool());
}

TEST_P(SettingsScreensTest, AboutShowsTheVersionsAndTheDatabase) {
    TAboutBox box(QStringLiteral("1.2.3"), QStringLiteral("1.2.3.45"));
    EXPECT_EQ(box.Version->text(), QStringLiteral("1.2.3"));
    EXPECT_EQ(box.FileVersion->text(), QStringLiteral("1.2.3.45"));
    EXPECT_EQ(box.DBVersion->text(), QString::fromStdString(Refs().DBVERText));
    // Guards the line above, which would also pass if both texts were empty.
    EXPECT_FALSE(box.DBVersion->text().isEmpty());
    EXPECT_EQ(box.size(), QSize(480, 358));
}

// A newcomer's workplace has no per-user key: the values every setting starts with are ones
// the settings screen itself accepts, so its first OK is taken.
TEST_P(SettingsScreensTest, ANewcomersFirstOkInTheLocalSettingsIsTaken) {
    // Local() is shared by the whole process, so values left by an earlier test are replaced with
    // the defaults. The missing registry key is then asserted, since with one present this would
    // not be a newcomer's start.
    Local() = LocalSettings{};
    ASSERT_FALSE(RegistryKeyExists());
    EXPECT_FALSE(Local().ReadRegistry());
    TFormProp d(ini_);
    EXPECT_TRUE(d.complaints().isEmpty()) << d.complaints().toStdString();
    EXPECT_TRUE(d.OKClick());
    EXPECT_FALSE(ui_.saw(QStringLiteral("Время ожидания ответа от браузера: не меньше 1 сек")));
}

TEST_P(SettingsScreensTest, LocalSettingsShowTakeAndSaveTheWorkplaceValues) {
    // The setting counts in thousandths of what the screen shows: 5000 appears as 5.0, and 2.5
    // entered below is kept as 2500.
    Local().RefreshTime = 5000;
    Local().SMTPAuthEnabled = false;
    Local().MapType = 0;
    Local().MapRequestTimeout = 3;
    TFormProp d(ini_);
    EXPECT_EQ(d.value("RefreshTime").asDouble(), 5.0);
    EXPECT_FALSE(d.control("SMTPLogin")->isEnabled());
    EXPECT_TRUE(d.findChild<QCheckBox*>(QStringLiteral("UseVoIP"))->isEnabled());

    d.setValue("RefreshTime", db::Value(2.5));
    d.setValue("RadistToOperatorParam", db::Value(1));
    // The login field is disabled while SMTP authentication is off, yet its value must still reach
    // the ini: disabled does not mean skipped when saving.
    d.setValue("SMTPLogin", db::Value("mail"));
    d.setValue("MapType", db::Value(3));
    // complaints() is asked again after each edit and must follow the current values: 120 is
    // refused, and 20 clears the refusal without an OK in between.
    d.setValue("PhoneFontSize", db::Value(120));
    EXPECT_FALSE(d.complaints().isEmpty()) << "font size beyond 8..100 is refused";
    d.setValue("PhoneFontSize", db::Value(20));
    EXPECT_TRUE(d.complaints().isEmpty());
    ASSERT_TRUE(d.OKClick());
    EXPECT_EQ(Local().RefreshTime, 2500);
    EXPECT_EQ(Local().MapType, 3) << "from no map the new type waits for the next start, but is kept";
    sys::IniFile ini(ini_.toStdString());
    EXPECT_EQ(ini.GetInt("MAIN", "RadistToOperatorParam", -1), 1);
    EXPECT_EQ(ini.GetInt("PHONE", "PhoneFontSize", -1), 20);
    EXPECT_EQ(ini.GetString("SMTP", "SMTPLogin", ""), "mail");

    // what was saved is what the next start reads
    LocalSettings again;
    // A separate object starts from the defaults, so the values can come only from storage. The
    // settings are split between the ini and the registry, so both are read; ReadRegistry now
    // returns true, whereas without a key it returns false.
    again.ReadIni(ini_);
    ASSERT_TRUE(again.ReadRegistry());
    EXPECT_EQ(again.RefreshTime, 2500);
    EXPECT_EQ(again.MapType, 3);
    EXPECT_EQ(again.PhoneFontSize, 20);
    EXPECT_EQ(again.RadistToOperatorParam, 1);
}

// Repeats each test above for every backend and puts the backend's name into the test's name, so a
// failure shows which database it belongs to.
INSTANTIATE_TEST_SUITE_P(Backends, SettingsScreensTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
