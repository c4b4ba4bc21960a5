// Tariffs with their sub-lists, order types with circles and analogs, driver tariffs and
// driver tariff groups: the screens against the demo city on both backends.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QWindow>
#include <map>

#include "database/procedures/codes/P_GPXRate.h"
#include "database/procedures/codes/P_LPSrc.h"
#include "database/procedures/codes/P_LPSrcGeoLink.h"
#include "database/procedures/codes/P_OrdersSrc.h"
#include "database/procedures/codes/P_Rates.h"
#include "database/procedures/codes/P_ZakazType.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/tariffs/tariff_screens.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"
#include "platform/db/call.h"
#include "platform/db/same_value.h"

// A mouse button as the window system hands it over (QtGui).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace dorvik::desktop::test {
namespace {

// With DORVIK_SHOTS set to a folder, the cards are photographed there tab by tab (run under
// a display to see them as a user does).
void Shot(FieldCard& f, const QString& name) {
    // qEnvironmentVariable gives an empty string both when the variable is unset and when it is
    // set to nothing, so an ordinary run returns here before any tab is switched.
    if (qEnvironmentVariable("DORVIK_SHOTS").isEmpty())
        return;
    // Hidden tabs are skipped but keep their index in the file name. With tab 1 hidden, the
    // pictures are name_0, name_2 and so on, so a number means the same tab from run to run.
    for (int i = 0; i < f.tabs()->count(); ++i) {
        if (!f.tabs()->isTabVisible(i))
            continue;
        f.tabs()->setCurrentIndex(i);
        SaveShot(f, QStringLiteral("%1_%2").arg(name).arg(i));
        // A tab with pages of its own: each of those too.
        if (auto* inner =
                f.tabs()->widget(i)->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Starts at 1 because the picture of the outer tab, taken just before, already shows
            // the first inner page. An outer tab 3 with two pages therefore gives name_3 and
            // name_3_1.
            for (int j = 1; j < inner->count(); ++j) {
                inner->setCurrentIndex(j);
                SaveShot(f, QStringLiteral("%1_%2_%3").arg(name).arg(i).arg(j));
            }
            // The inner pages go back to the first, as the outer tabs do at the end, so that a
            // test which photographs a card carries on with it as it would without pictures.
            inner->setCurrentIndex(0);
        }
    }
    f.tabs()->setCurrentIndex(0);
}

// Shared setup for the tariff tests. A test scripts what the user does in a card through
// ui_.dialog or onCard, triggers the action that opens the card, and then compares the database,
// read through admin(), with what the screen showed. The handler runs inside that triggering call,
// so it may capture locals of the test by reference.
class TariffsTest : public DesktopTest {
  protected:
    // A skip in the base SetUp only returns from the base function, so it has to be asked for
    // again here. Without the check, connect() would run for a backend that has been skipped.
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connect();
    }
    // Some tests freeze the clock, and the setting is global to the process. It is dropped here
    // rather than in those tests, so a test that stops early at a failed ASSERT cannot leave its
    // date to the next one.
    void TearDown() override {
        db::SetClock(nullptr);
        DesktopTest::TearDown();
    }
    // Signs in and fills what the screens read from the session. Administrator rights follow from
    // the profile: 1 gives them, any other number does not. A test that needs the other case sets
    // Session().user.isAdmin itself afterwards.
    void connect(int user = 1, int profile = 1) {
        connectAs(user, profile);
        Session().user.isAdmin = profile == 1;
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    // The query has to name its single value n, as in "SELECT COUNT(*) AS n", because the result
    // is read by that name. It also serves for other whole numbers, such as MAX(JNumCircle).
    long long count(const std::string& sql, std::vector<db::Value> params = {}) {
        return admin()->query(sql, params)["n"].asInt();
    }
    // Scripts the next card of the given type: `fill` sets it up and gives the result.
    template <typename Card>
    void onCard(std::function<int(Card&)> fill) {
        // Stays installed until something replaces it, so one call can serve several openings of
        // the same card. The function is copied into the handler and outlives this call. A dialog
        // of another type is answered with Rejected, so an unexpected window closes instead of
        // hanging the test.
        ui_.dialog = [fill](QDialog& d) {
            auto* c = qobject_cast<Card*>(&d);
            return c ? fill(*c) : int(QDialog::Rejected);
        };
    }
    // OK as the user presses it: the card closes only when its checks pass.
    static int PressOk(FieldCard& f) {
        // When the checks fail, the dialog has not finished and result() is still Rejected, which
        // lets a script correct the fields and press again. Once accepted, the same value is
        // handed back as the answer of the dialog.
        f.tryAccept();
        return f.result();
    }
};

// ---- tariffs ----

TEST_P(TariffsTest, NewTariffCancelledLeavesNoTemporaryRowNorSubRows) {
    // The card works on a row that already exists in Rates while the user is still typing; rateKey
    // is its key. The script adds sub-rows against that key and then closes the card, and the
    // table counts show whether the temporary tariff and what hangs on it are gone.
    TFrameRates list;
    list.InitFrame(0, 0);
    // Taken before NewRate(), since the temporary row is written once the card is being opened.
    const long long before = count("SELECT COUNT(*) AS n FROM Rates");
    bool cancelLocked = false;
    onCard<TFormAddRate>([&](TFormAddRate& f) {
        // Sub-lists write at once against the temporary row, and lock "Отмена".
        db::Call s("P_Rates");
        s.set("@R", proc::P_Rates::AutoServiceAdd).set("@UniKey", f.rateKey).set("@OtherService", 1);
        DbLink().conn().execute(s);
        db::Call g("P_GPXRate");
        g.set("@R", proc::P_GPXRate::Add)
            .set("@Rate", f.rateKey)
            .set("@GPXCalcType", 1)
            .set("@Price", 5.0)
            .set("@ValueFrom", 0.0)
            .set("@ValueTo", 0.0);
        DbLink().conn().execute(g);
        db::Call e("P_Rates");
        e.set("@R", proc::P_Rates::ExitTypeAdd).set("@UniKey", f.rateKey).set("@ZakazExitType", 2);
        DbLink().conn().execute(e);
        // The rows above were written by direct procedure calls, not by the buttons of a sub-list,
        // so nobody has told the card about them. Calling the hook by hand stands for that notice
        // and is what locks the cancel button.
        f.subLists[0]->onDirectChange();
        cancelLocked = !f.cancelButton()->isEnabled();
        // Closing by the window's box remains possible with the cancel button locked, and it must
        // clean up just as well.
        return int(QDialog::Rejected);  // the close box
    });
    list.NewRate();
    EXPECT_TRUE(cancelLocked);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Rates"), before);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Rates WHERE RateName = 'temporary'"), 0);
    // The sub-row tables are searched by tariff keys above 3 instead of the card's own key, so a
    // row left behind under some other new key would be found too.
    for (const char* t : {"Rate_OtherService_Link", "GPXRate", "Rate_ZakazExitType_Link"})
        EXPECT_EQ(count(std::string("SELECT COUNT(*) AS n FROM ") + t + " WHERE Rate > 3"), 0) << t;
}

// Takes the values through a full circle: typed into a new card, read from the table, shown by the
// change card, saved untouched and read again. A column that is missing in one direction, or that
// swaps places with another, differs from its unusual value at one of these steps.
TEST_P(TariffsTest, EveryTariffColumnRoundTrips) {
    TFrameRates list;
    list.InitFrame(0, 0);
    // Values unlike the defaults, one per column.
    const std::vector<std::pair<std::string, db::Value>> typed{
        {"RateName", db::Value("Аэропорт")},
        {"isEnabled", db::Value(true)},
        {"ZAKAZ_TYPE", db::Value(2)},
        {"TimeBegin", db::Value(TimeOfDay(22, 30))},
        {"TimeEnd", db::Value(TimeOfDay(5, 15))},
        {"TimeEnabled", db::Value(true)},
        {"base_price", db::Value(1.5)},
        {"HourPrice", db::Value(db::Currency{3501234})},
        {"MinHourPrice", db::Value(db::Currency{70000})},
        {"OneKmHourPrice", db::Value(db::Currency{125000})},
        {"ZaezdPrice", db::Value(db::Currency{300000})},
        {"BigZaezdPrice", db::Value(db::Currency{600000})},
        {"MaxKm", db::Value(40)},
        {"DefaultPrice", db::Value(db::Currency{2500000})},
        {"MaxDiscountPercent", db::Value(15)},
        {"KmIncluded", db::Value(2.5)},
        {"isCreateComplexTrackAuto", db::Value(true)},
        {"hourpayDef", db::Value(true)},
        {"isKmEnabledDef", db::Value(true)},
        {"isComplexEnabled", db::Value(true)},
        {"isClearing", db::Value(true)},
        {"HourPayType", db::Value(3)},
        {"isAddMinPrice", db::Value(true)},
        {"isDiscountZeroPrice", db::Value(true)},
        {"taxi_taksa", db::Value(db::Currency{75000})},
        {"TaksaType", db::Value(1)},
        {"taxi_calc", db::Value(db::Currency{1000000})},
        {"taxi_percent", db::Value(7.5)},
        {"isAutoStartGPS", db::Value(true)},
        {"GPSLimitSpeedTo", db::Value(8.5)},
        {"GPSLimitTimeTo", db::Value(90)},
        {"GPSLimitSpeedFrom", db::Value(12.5)},
        {"GPSLimitTimeFrom", db::Value(45)},
        {"StopPrice", db::Value(db::Currency{35000})},
        {"GPSNoSatTime", db::Value(7)},
        {"TIMETOCLIENT", db::Value(12)},
        {"PriceRoundType", db::Value(5)},
        {"TaximeterStartZakazPlaceBegin", db::Value(3)},
        {"base_sum_add", db::Value(db::Currency{50000})},
        {"PriceLanding", db::Value(db::Currency{990000})},
        {"isTaximeter", db::Value(false)},
        {"isCheckGPSExists", db::Value(false)},
        {"JMinPrice", db::Value(150.25)},
        {"OrderPlaceEnterKmBegin", db::Value(2)},
        {"isShowClientCard", db::Value(false)},
        {"isShowDiscount", db::Value(false)},
        {"isPredvWaitConfirm", db::Value(false)},
        {"isPredvTimerSetActive", db::Value(true)},
        {"PredvWaitConfirm", db::Value(120)},
        {"isTaximeterStartGPXCalcType", db::Value(2)},
        {"RecalcInterCity", db::Value(true)},
        {"PriceRoundMethod", db::Value(1)},
        {"isDisableTaximeterByPrice", db::Value(true)},
        {"isEnterClientCard", db::Value(true)},
        {"isClearingShowPrice", db::Value(false)},
        {"isSetGeoTo", db::Value(false)},
        {"isWEB", db::Value(false)},
        {"RateNameWEB", db::Value("Аэро")},
        {"RateWEBComments", db::Value("<b>Быстро</b>")},
        {"PriceRoundValue", db::Value(25)},
        {"MinutesIncluded", db::Value(30)},
        {"ClientRadiusTaximeterStart", db::Value(300)}};
    // Guards the table of values itself: a line lost from it would otherwise make the test check
    // less without failing.
    ASSERT_EQ(typed.size(), 62u);  // the editor's 61 columns and the start radius
    onCard<TFormAddRate>([&](TFormAddRate& f) {
        // The values have to be acceptable together, not just one by one. isTaximeter is false
        // here because a taximeter combined with hourpayDef is refused at OK, as
        // TariffEditorRefusesBadInputInOneMessage shows.
        for (const auto& [name, v] : typed) f.setValue(name, v);
        return PressOk(f);
    });
    list.NewRate();
    // The key of the new tariff is not known to the test, so the row is found by its name; the
    // count of 1 rules out a second row of that name.
    db::Recordset row = admin()->query("SELECT * FROM Rates WHERE RateName = 'Аэропорт'");
    ASSERT_EQ(row.recordCount(), 1u);
    for (const auto& [name, v] : typed)
        EXPECT_TRUE(db::SameValue(row[name], v)) << name << " " << row[name].asText();
    // The change card shows what was stored, and saves it unchanged.
    list.onlyCurrent = false;
    // With the current-only filter and the fixed conditions removed, finding the row does not
    // depend on which of the typed values a filter looks at. Refresh() must follow, since it is
    // what reads the list again.
    list.fixedConditions.clear();
    list.Refresh();
    // UpdateRate() opens the card for the current row, so a failed locate would compare some other
    // tariff.
    ASSERT_TRUE(list.locate(row["UniKey"].asInt()));
    onCard<TFormAddRate>([&](TFormAddRate& f) {
        Shot(f, QStringLiteral("tariff_editor"));
        // Compared before anything is set, so these are the values the card loaded by itself.
        for (const auto& [name, v] : typed) EXPECT_TRUE(db::SameValue(f.value(name), v)) << "card " << name;
        return PressOk(f);
    });
    list.UpdateRate();
    // Catches a column that the card displays correctly but writes back differently, for instance
    // one rounded or emptied by an untouched control.
    db::Recordset again = admin()->query("SELECT * FROM Rates WHERE RateName = 'Аэропорт'");
    for (const auto& [name, v] : typed) EXPECT_TRUE(db::SameValue(again[name], v)) << "again " << name;
}

// Checks what the card does to input on its way to the table: fractions in whole-number fields are
// cut off, double quotes are removed from the web texts, and fields nobody touched get their
// default values.
TEST_P(TariffsTest, TariffEditorStoresWholePartsAndCleansWebTexts) {
    TFrameRates list;
    list.InitFrame(0, 0);
    onCard<TFormAddRate>([](TFormAddRate& f) {
        f.setValue("RateName", db::Value("Дробный"));
        // The text goes into the line edit itself, as typing would put it there, with a comma as
        // the decimal sign. 2,9 has to arrive as 2: rounding would give 3, and a field that did
        // not understand the comma would not give 2.9 to cut.
        for (const char* n : {"PredvWaitConfirm", "PriceRoundValue", "MinutesIncluded"})
            qobject_cast<QLineEdit*>(f.control(n))->setText(QStringLiteral("2,9"));
        f.setValue("RateNameWEB", db::Value("\"Лучший\" тариф"));
        f.setValue("RateWEBComments", db::Value("<a href=\"x\">ссылка</a>"));
        return PressOk(f);
    });
    list.NewRate();
    db::Recordset row = admin()->query("SELECT * FROM Rates WHERE RateName = 'Дробный'");
    ASSERT_EQ(row.recordCount(), 1u);
    for (const char* n : {"PredvWaitConfirm", "PriceRoundValue", "MinutesIncluded"})
        EXPECT_EQ(row[n].asInt(), 2) << n;
    // The rounding list was never touched.
    EXPECT_EQ(row["PriceRoundType"].asInt(), -1);
    // Only the double quotes disappear; the angle brackets and the rest of the markup stay, so <a
    // href="x"> becomes <a href=x>.
    EXPECT_EQ(row["RateNameWEB"].asText(), "Лучший тариф");
    EXPECT_EQ(row["RateWEBComments"].asText(), "<a href=x>ссылка</a>");
    // Not set by the script, so 3 is what the card stores when this choice is left alone.
    EXPECT_EQ(row["isTaximeterStartGPXCalcType"].asInt(), 3);
}

// The order-state choices are emptied by their buttons and stored as NULL; the type's clear
// button stores 0.
TEST_P(TariffsTest, TariffEditorClearButtonsEmptyTheirChoices) {
    TFrameRates list;
    list.InitFrame(0, 0);
    onCard<TFormAddRate>([](TFormAddRate& f) {
        f.setValue("RateName", db::Value("Очищенный"));
        // A value other than 0 goes in first. Otherwise a clear button that did nothing could not
        // be told from one that stored 0.
        f.setValue("ZAKAZ_TYPE", db::Value(1));
        for (const char* n : {"TaximeterStartZakazPlaceBegin", "OrderPlaceEnterKmBegin"}) {
            f.setValue(n, db::Value(3));
            // Confirms that the choice really held 3 before the click; an empty choice would make
            // the NULL checked later meaningless.
            EXPECT_EQ(f.value(n).asInt(), 3) << n;
            // The buttons are found by object name, Clear followed by the column, as in
            // ClearOrderPlaceEnterKmBegin. Renaming either one breaks this lookup.
            auto* b = f.findChild<QPushButton*>(QStringLiteral("Clear") + QLatin1String(n));
            // EXPECT with a separate null test, because the ASSERT macros return without a value
            // and so cannot be used in a function that returns int.
            EXPECT_NE(b, nullptr) << n;
            if (b)
                b->click();
        }
        // A missing button is not reported here but shows up below: ZAKAZ_TYPE would then be
        // stored as 1 instead of 0.
        if (auto* b = f.findChild<QPushButton*>(QStringLiteral("ClearTransportType")))
            b->click();
        return PressOk(f);
    });
    list.NewRate();
    db::Recordset row = admin()->query("SELECT * FROM Rates WHERE RateName = 'Очищенный'");
    ASSERT_EQ(row.recordCount(), 1u);
    EXPECT_TRUE(row["TaximeterStartZakazPlaceBegin"].isNull());
    EXPECT_TRUE(row["OrderPlaceEnterKmBegin"].isNull());
    EXPECT_EQ(row["ZAKAZ_TYPE"].asInt(), 0);
}

// The driver tariff and the taximeter tabs hold two pages each, with their fields and lists
// where users look for them; the driver tariff type still hides the values it does not use.
TEST_P(TariffsTest, TariffEditorSubPagesHoldTheirParts) {
    // This test never shows the card. That is enough to ask where the widgets are and whether they
    // were hidden, and nothing is saved.
    TFormAddRate f;
    f.LoadRate(0);
    // Looks below the page at any depth and gives null when there is no inner tab widget, hence
    // the ASSERT before the two pointers are used.
    auto inner = [&](const char* page) { return f.page(QString::fromUtf8(page))->findChild<QTabWidget*>(); };
    QTabWidget* drivers = inner("Тариф водителей");
    QTabWidget* gps = inner("GPS таксометр");
    ASSERT_TRUE(drivers && gps);
    ASSERT_EQ(drivers->count(), 2);
    ASSERT_EQ(gps->count(), 2);
    EXPECT_EQ(drivers->tabText(0), QStringLiteral("Дополнительный"));
    EXPECT_EQ(drivers->tabText(1), QStringLiteral("Специальный"));
    EXPECT_EQ(gps->tabText(0), QStringLiteral("Основные"));
    EXPECT_EQ(gps->tabText(1), QStringLiteral("Тарифы"));
    EXPECT_NE(drivers->widget(0)->findChild<TFrameRateSubList*>(), nullptr) << "the extra charges";
    EXPECT_NE(gps->widget(1)->findChild<TFrameRateSubList*>(), nullptr) << "the price rows";
    // Pairs of the page where a field is expected and the name of the field. Being an ancestor is
    // enough, so a field may sit in a group box or a nested layout widget on that page.
    const std::pair<QWidget*, const char*> places[] = {
        {drivers->widget(1), "TaksaType"},   {drivers->widget(1), "taxi_taksa"},
        {gps->widget(0), "isAutoStartGPS"},  {gps->widget(0), "GPSLimitSpeedTo"},
        {gps->widget(0), "GPSNoSatTime"},    {gps->widget(0), "TaximeterStartZakazPlaceBegin"},
        {gps->widget(1), "StopPrice"},       {gps->widget(1), "PriceLanding"},
        {gps->widget(1), "RecalcInterCity"},
    };
    for (const auto& [sub, name] : places) EXPECT_TRUE(sub->isAncestorOf(f.control(name))) << name;

    auto* type = qobject_cast<QComboBox*>(f.control("TaksaType"));
    ASSERT_NE(type, nullptr);
    QLabel* percentLabel = nullptr;
    // The caption is recognised either as the buddy of the field or by its text, since a label
    // need not have a buddy set.
    for (QLabel* l : drivers->widget(1)->findChildren<QLabel*>())
        if (l->buddy() == f.control("taxi_percent") || l->text() == QStringLiteral("Процент с заказа"))
            percentLabel = l;
    ASSERT_NE(percentLabel, nullptr);
    // Type 4 does not use the percent and type 1 does, so the switch is checked in both
    // directions. isHidden() is asked because isVisible() would be false for both types as long as
    // the window itself is not shown.
    f.setValue("TaksaType", db::Value(4));
    EXPECT_TRUE(f.control("taxi_percent")->isHidden());
    EXPECT_TRUE(percentLabel->isHidden()) << "the caption goes with its field";
    f.setValue("TaksaType", db::Value(1));
    EXPECT_FALSE(f.control("taxi_percent")->isHidden());
    EXPECT_FALSE(percentLabel->isHidden());
}

// The automatic period's two times stand together in a group box under the switch that uses
// them, each with its caption.
TEST_P(TariffsTest, TariffEditorPeriodStandsInItsGroupBox) {
    TFormAddRate f;
    f.LoadRate(0);
    // Found by its object name, Period, not by its title, so the title may change without breaking
    // the test.
    auto* period = f.findChild<QGroupBox*>(QStringLiteral("Period"));
    ASSERT_NE(period, nullptr);
    EXPECT_TRUE(period->isAncestorOf(f.control("TimeBegin")));
    EXPECT_TRUE(period->isAncestorOf(f.control("TimeEnd")));
    QStringList captions;
    // Collected in the order in which findChildren meets the labels, and compared as a whole, so
    // an additional label in the box would fail as well.
    for (QLabel* l : period->findChildren<QLabel*>()) captions << l->text();
    EXPECT_EQ(captions, (QStringList{"С", "ПО"}));
    QFormLayout* general = f.form(QStringLiteral("Общие"));
    // getWidgetPosition leaves the row alone when the widget is not in the layout. If both were
    // missing, the rows would stay at -1 and the comparison with check + 1, that is 0, would fail.
    int check = -1, box = -1;
    QFormLayout::ItemRole role;
    general->getWidgetPosition(f.control("TimeEnabled"), &check, &role);
    general->getWidgetPosition(period, &box, &role);
    // The box has to take the row directly below the switch; another field between them would
    // separate the times from what turns them on.
    EXPECT_EQ(box, check + 1);
}

// Two mistakes are made at once: the name is left empty and a taximeter is combined with hourly
// pay. The card has to stay open and name both in a single message, so that the user need not
// press OK once per mistake.
TEST_P(TariffsTest, TariffEditorRefusesBadInputInOneMessage) {
    TFrameRates list;
    list.InitFrame(0, 0);
    const long long before = count("SELECT COUNT(*) AS n FROM Rates");
    bool stayedOpen = false;
    onCard<TFormAddRate>([&](TFormAddRate& f) {
        f.setValue("isTaximeter", db::Value(true));
        f.setValue("hourpayDef", db::Value(true));
        stayedOpen = PressOk(f) != QDialog::Accepted;
        // The refused card is then closed without saving, and the count below shows that the
        // temporary row went with it.
        return int(QDialog::Rejected);
    });
    list.NewRate();
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(ui_.messages.empty());
    // Compared in full: one line per complaint, each ended by \r\n, with the missing name first.
    EXPECT_EQ(ui_.messages.back().text, QStringLiteral("Не введено название тарифа!\r\nТаксометр не "
                                                       "совместим с почасовой оплатой и оплатой за км!\r\n"));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Rates"), before);
}

// Follows a tariff out of use and back. Disabling it ends the open driver rows in TAKSA, that is,
// those with no DATEOUT, and setting it to drivers afterwards opens one for every driver still
// working.
TEST_P(TariffsTest, DisabledTariffIsClosedAtDriversAndSetAgain) {
    TFrameRates list;
    list.InitFrame(1, 0);
    ASSERT_EQ(list.currentKey(), 1);
    const long long drivers = count("SELECT COUNT(*) AS n FROM TAKSA WHERE Rate = 1 AND DATEOUT IS NULL");
    // Without at least one open row, the expected 0 after closing would prove nothing.
    ASSERT_GT(drivers, 0);
    onCard<TFormAddRate>([](TFormAddRate& f) {
        f.setValue("isEnabled", db::Value(false));
        return PressOk(f);
    });
    list.UpdateRate();
    // The message carries the number of rows closed, which has to agree with the count taken
    // beforehand.
    EXPECT_TRUE(ui_.saw(QStringLiteral("Тариф был закрыт ") + QString::number(drivers)));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM TAKSA WHERE Rate = 1 AND DATEOUT IS NULL"), 0);
    // The tariff is no longer current: listed under "Все" only.
    EXPECT_FALSE(list.locate(1));
    // Switches the list from current tariffs to all of them; the caption of the action changes
    // along with the filter.
    list.action(QStringLiteral("isEnabled"))->trigger();
    EXPECT_EQ(list.action(QStringLiteral("isEnabled"))->text(), QStringLiteral("Все"));
    ASSERT_TRUE(list.locate(1));
    // Setting it to drivers gives every working driver a current row again, also those
    // who had another tariff before.
    const long long working =
        count("SELECT COUNT(*) AS n FROM DRIVERS WHERE v_date_end IS NULL OR v_date_end > ?",
              {db::Value(db::Now())});
    // Working drivers are those without an end date or with one still to come. They have to be at
    // least as many as had the tariff before, or the two counts do not describe the same
    // situation.
    ASSERT_GE(working, drivers);
    list.SetToDrivers();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Тариф был добавлен ") + QString::number(working)));
    // Compared with the number of drivers exactly, so a driver left out or a driver given two open
    // rows would both show.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM TAKSA WHERE Rate = 1 AND DATEOUT IS NULL"), working);
}

// Tariff 1 is used by orders of the demo city, so the database refuses the deletion. The screen
// has to pass on the reason and the row has to remain.
TEST_P(TariffsTest, RefusedDeleteKeepsTheTariffAndShowsTheReason) {
    TFrameRates list;
    list.InitFrame(1, 0);
    list.deleteCurrent();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Тариф используется в заказах")));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Rates WHERE UniKey = 1"), 1);
}

TEST_P(TariffsTest, PickerDisablesEditingAndHidesDriverActions) {
    // Created without a parent, so the test owns the frame and deletes it at the end. The checks
    // in between are EXPECTs, which carry on after a failure and so still reach the delete.
    auto* f = new TFrameRates(nullptr);
    // Set before InitFrame(), so the frame is already a picker when it fills itself. Editing is
    // then checked as disabled and the driver actions as invisible, which are two different states
    // of an action.
    f->readOnly = true;
    f->InitFrame(2, 0);
    for (const char* n : {"New", "Update", "Del"})
        EXPECT_FALSE(f->action(QString::fromLatin1(n))->isEnabled()) << n;
    for (const char* n : {"SetToDrivers", "ChangeDrivers"})
        EXPECT_FALSE(f->action(QString::fromLatin1(n))->isVisible()) << n;
    // The key given to InitFrame() decides which row the picker opens on.
    EXPECT_EQ(f->currentKey(), 2);
    delete f;
}

// Goes through three kinds of sub-list. None of them waits for the tariff card to be accepted:
// moving or adding a row is in the database as soon as the action returns, and onDirectChange
// tells the owner about it.
TEST_P(TariffsTest, SubListsWriteAtOnceAndKeepTheirOrder) {
    TFrameRateSubList drivers(RateSubList::DriverServices);
    drivers.SetRate(1);
    ASSERT_EQ(drivers.model->recordset().recordCount(), 2u);
    int changes = 0;
    // Counts the notices. In the tariff card this hook is what locks the cancel button, so a
    // missing call would let the user believe that a change can still be taken back.
    drivers.onDirectChange = [&] { ++changes; };
    // The second service moves up and stays selected; up on the first row changes nothing.
    drivers.locate(2);
    drivers.action(QStringLiteral("Up"))->trigger();
    EXPECT_EQ(drivers.currentKey(), 2);
    // Reads only the first row in Pos order, which is enough: with two services, the one that
    // moved up is either first or has not moved.
    EXPECT_EQ(
        admin()
            ->query("SELECT OtherService FROM Rate_OtherService_Link_Driver WHERE Rate = 1 ORDER BY Pos")
                ["OtherService"]
            .asInt(),
        2);
    drivers.action(QStringLiteral("Up"))->trigger();
    EXPECT_EQ(
        admin()
            ->query("SELECT OtherService FROM Rate_OtherService_Link_Driver WHERE Rate = 1 ORDER BY Pos")
                ["OtherService"]
            .asInt(),
        2);
    // Two presses give two notices. The press on the first row leaves the order as it is, but is
    // reported as well.
    EXPECT_EQ(changes, 2);

    // A taximeter row needs a type and a price above 0; an upper value 0 is stored.
    TFrameRateSubList rows(RateSubList::TaximeterRows);
    rows.SetRate(2);
    onCard<TFormAddGPXRate>([](TFormAddGPXRate& f) {
        // The first attempt is wrong in two ways: the price is 0 and no type has been chosen, and
        // both complaints are expected in one message.
        f.setValue("Price", db::Value(0.0));
        // If the faulty input were accepted, the card would already be closed; the script then
        // stops, and the missing message and row fail the checks below.
        if (PressOk(f) == QDialog::Accepted)
            return int(QDialog::Accepted);
        f.setValue("GPXCalcType", db::Value(1));
        f.setValue("Price", db::Value(12.5));
        // ValueTo is left untouched, so the row has a lower bound of 3 and an upper value of 0,
        // and the query looks for exactly that 0.
        f.setValue("ValueFrom", db::Value(3.0));
        return PressOk(f);
    });
    rows.action(QStringLiteral("New"))->trigger();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введен тип тарификации!\r\nЦена должна быть больше 0!\r\n")));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM GPXRate WHERE Rate = 2 AND Price = 12.5 AND ValueTo = 0 AND "
                    "ValueFrom = 3"),
              1);

    // An additional charge ending when it starts is refused.
    TFrameRateSubList charges(RateSubList::DriverCharges);
    charges.SetRate(1);
    onCard<TFormAddRateDriverTaksa>([](TFormAddRateDriverTaksa& f) {
        f.setValue("DATEIN", db::Value(db::DateTime::FromCivil(2026, 3, 1, 10, 0)));
        // Start and end are the same minute. The refusal therefore covers equal times too, not
        // just an end before the start.
        f.setValue("DATEOUT", db::Value(db::DateTime::FromCivil(2026, 3, 1, 10, 0)));
        if (PressOk(f) == QDialog::Accepted)
            return int(QDialog::Accepted);
        // An empty end is the valid alternative: the charge then runs on without a limit and
        // DATEOUT is stored as NULL.
        f.setValue("DATEOUT", db::Value());
        f.setValue("drv_taksa", db::Value(db::Currency{150000}));
        return PressOk(f);
    });
    charges.action(QStringLiteral("New"))->trigger();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Дата начала больше даты окончания действия тарифа водителя! ")));
    db::Recordset c = admin()->query("SELECT * FROM RateDriverTaksa WHERE Rate = 1");
    ASSERT_EQ(c.recordCount(), 1u);
    EXPECT_TRUE(c["DATEOUT"].isNull());
    EXPECT_EQ(c["drv_taksa"].asCurrency().units, 150000);
}

// ---- order types ----

TEST_P(TariffsTest, OrderTypeComplaintsComeInOrder) {
    // edit(true) opens the card for a new type, edit(false) for the current one.
    TFrameTransportType list;
    list.InitFrame();
    onCard<TFormAddTransportType>([](TFormAddTransportType& f) {
        // Switching on the fine for a refusal is what makes the amount, the cash desk and the
        // operation required, so this one tick adds three complaints to that about the missing
        // name.
        f.setValue("isGetFineOtkaz", db::Value(true));
        // The answer is not needed, because the message compared below already shows that OK was
        // refused.
        PressOk(f);
        return int(QDialog::Rejected);
    });
    list.edit(true);
    ASSERT_FALSE(ui_.messages.empty());
    // The whole text is compared, so the order of the lines counts: first the name, then the three
    // parts of the fine from top to bottom.
    EXPECT_EQ(ui_.messages.back().text, QStringLiteral("не введено наименование\r\nСумма штрафа равна 0\r\n"
                                                       "Не введена касса для проведения штрафа\r\n"
                                                       "Не введена операция для проведения штрафа\r\n"));
}

// Covers what the order type card changes on saving: cut fractions, the photo time that depends on
// its switch, defaults for untouched fields, and the exchange code, where 0 means none.
TEST_P(TariffsTest, OrderTypeSavesTruncatedNumbersAndPhotoRules) {
    TFrameTransportType list;
    list.InitFrame();
    onCard<TFormAddTransportType>([](TFormAddTransportType& f) {
        f.setValue("ZAKAZ_TYPE", db::Value("Бизнес"));
        // Typed with a point this time. 7.9 is cut to 7, not rounded to 8.
        qobject_cast<QLineEdit*>(f.control("RatingFixedValue"))->setText(QStringLiteral("7.9"));
        f.setValue("isMakePhoto", db::Value(false));
        // A time is given although photos are switched off. The switch wins and 0 is stored, so no
        // stale time is left behind for a type that takes no photos.
        f.setValue("PhotoNeedPhotoTime", db::Value(5.5));
        f.setValue("ZembaCarrierType", db::Value(1));
        return PressOk(f);
    });
    list.edit(true);
    db::Recordset row = admin()->query("SELECT * FROM ZAKAZ_TYPE WHERE ZAKAZ_TYPE = 'Бизнес'");
    ASSERT_EQ(row.recordCount(), 1u);
    EXPECT_EQ(row["RatingFixedValue"].asInt(), 7);
    EXPECT_EQ(row["PhotoNeedPhotoTime"].asDouble(), 0.0);
    // This column and LimitOrders were not set by the script; 8 and 1 are what the card fills in
    // for a new type.
    EXPECT_EQ(row["OrderCreatePlace"].asInt(), 8);
    EXPECT_EQ(row["LimitOrders"].asInt(), 1);
    EXPECT_EQ(row["ZembaCarrierType"].asInt(), 1);
    // After saving, the list has to stand on the new type, so that the next action applies to it.
    EXPECT_EQ(list.currentKey(), row["UniKey"].asInt());
    // The default type keeps its name; the exchange code 0 is stored as NULL.
    ASSERT_TRUE(list.locate(1));
    onCard<TFormAddTransportType>([](TFormAddTransportType& f) {
        Shot(f, QStringLiteral("order_type_editor"));
        EXPECT_FALSE(f.control("ZAKAZ_TYPE")->isEnabled());
        // A tariff group's switching time reads as a time of day, not as the empty date.
        const db::Recordset& groups = f.groups->model->recordset();
        // The model's text is compared with the raw value of the same row, so the test holds
        // whatever times the groups have.
        for (int r = 0; r < f.groups->model->rowCount(); ++r) {
            const db::Value t = groups.row(static_cast<std::size_t>(r))
                                    .at(static_cast<std::size_t>(groups.columnIndex("TimeChanging")));
            // A group without a switching time has nothing to compare.
            if (t.isNull())
                continue;
            // Takes the hours and minutes out of a text with the date in front: in 2026-03-10
            // 23:59:59 the eleventh position, counted from 0, starts 23:59.
            EXPECT_EQ(f.groups->model->data(f.groups->model->index(r, 3), Qt::DisplayRole).toString(),
                      QString::fromStdString(t.asText()).mid(11, 5));
        }
        // The type had no need of a code before this; choosing 0 must write NULL, not the number
        // 0, as the check on the reloaded row shows.
        f.setValue("ZembaCarrierType", db::Value(0));
        f.setValue("TC_tax", db::Value(db::Currency{150000}));
        return PressOk(f);
    });
    list.edit(false);
    db::Recordset first = admin()->query("SELECT * FROM ZAKAZ_TYPE WHERE UniKey = 1");
    // The name comes back unchanged although the card saved the row with its name field disabled.
    EXPECT_EQ(first["ZAKAZ_TYPE"].asText(), "Легковой");
    EXPECT_TRUE(first["ZembaCarrierType"].isNull());
    EXPECT_EQ(first["TC_tax"].asCurrency().units, 150000);
}

// The picker is answered three times: with the type itself, with one already in the list and with
// a new one. Only the last may add a row; a direct procedure call then shows that the first rule
// does not depend on the screen.
TEST_P(TariffsTest, AnalogsRefuseTheTypeItselfAndDuplicates) {
    TFrameTypeAnalogs analogs(false);
    analogs.SetOwner(1, 1);
    ASSERT_EQ(analogs.model->recordset().recordCount(), 1u);  // the demo's estate car
    // Captured by reference in the handler below, so changing it between the calls is enough to
    // choose another row without installing a new handler.
    long long pick = 1;
    ui_.dialog = [&](QDialog& d) {
        auto* host = qobject_cast<TFormClear*>(&d);
        if (!host)
            return int(QDialog::Rejected);
        // The picker window is a plain host with the list inside its main panel, so the list is
        // looked up by its type.
        auto* frame = host->MainPanel->findChild<ListFrame*>();
        EXPECT_FALSE(frame->action(QStringLiteral("New"))->isEnabled());
        frame->locate(pick);
        return int(QDialog::Accepted);
    };
    analogs.add();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Нельзя выбрать этот же тип ТС в качестве аналога!")));
    pick = 2;
    analogs.add();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Такой тип транспортного средства уже существует")));
    pick = 3;
    analogs.add();
    // One row from the demo and the one just added; the two refused attempts left nothing.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM CarTypeAnalog WHERE CarTypeMain = 1"), 2);
    // The database keeps a type from being its own analog whoever calls.
    db::Call self("P_ZakazType");
    self.set("@R", proc::P_ZakazType::AddAnalog).set("@UniKey", 2).set("@CarTypeAnalog", 2);
    DbLink().conn().execute(self);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM CarTypeAnalog WHERE CarTypeMain = 2 AND CarTypeAnalog = 2"),
              0);
}

// Adds two circles to the two existing ones and then moves and deletes one of them. The wait has
// to be long enough for the offers to run out, and the circle numbers have to stay consecutive
// through each change.
TEST_P(TariffsTest, CircleWaitTimeCoversTheOffersAndMovesRenumber) {
    TFrameTypeCircles circles;
    circles.SetType(2);
    ASSERT_EQ(circles.model->recordset().recordCount(), 2u);
    struct Case {
        int time, repeat, wait, stored;
    };
    // The offers take time x repeat, here 15 x 3 = 45. A wait of 20 is shorter than that and is
    // raised to 47, which is 45 + 2; a wait of exactly 45 is long enough and is stored as it is.
    for (const Case& c : {Case{15, 3, 20, 47}, Case{15, 3, 45, 45}}) {
        onCard<TFormAddZakazTypeJava>([&](TFormAddZakazTypeJava& f) {
            EXPECT_FALSE(f.tabs()->isTabVisible(2));  // no extra types before the first save
            f.setValue("JNewTime", db::Value(c.time));
            f.setValue("JNewRepeat", db::Value(c.repeat));
            f.setValue("JNewWaitTime", db::Value(c.wait));
            qobject_cast<QLineEdit*>(f.control("RadiusGPS"))->setText(QStringLiteral("250.7"));
            return PressOk(f);
        });
        circles.edit(true);
        // A new circle is put at the end, so the one with the highest number is the one just
        // saved.
        db::Recordset row = admin()->query(
            "SELECT * FROM ZakazTypeJava WHERE ZAKAZ_TYPE = 2 ORDER BY JNumCircle DESC LIMIT 1");
        EXPECT_EQ(row["JNewWaitTime"].asInt(), c.stored);
        EXPECT_EQ(row["RadiusGPS"].asInt(), 250);
        // This value and the next were not set by the script: they are what the card stores for a
        // new circle.
        EXPECT_EQ(row["JWhereDriver"].asInt(), 0);
        EXPECT_EQ(row["JChangeZakazPlaceKey"].asInt(), 1);
    }
    // Two circles from the demo and one for each of the two cases.
    EXPECT_EQ(circles.model->recordset().recordCount(), 4u);
    // The last circle moves up and keeps the selection; the numbers stay 1..4.
    const long long last =
        admin()
            ->query("SELECT UniKey FROM ZakazTypeJava WHERE ZAKAZ_TYPE = 2 AND JNumCircle = 4")["UniKey"]
            .asInt();
    // The list has been reloaded by the additions, so the row is chosen explicitly by its key
    // before it is moved.
    circles.locate(last);
    circles.action(QStringLiteral("Up"))->trigger();
    EXPECT_EQ(circles.currentKey(), last);
    EXPECT_EQ(
        admin()
            ->query("SELECT JNumCircle FROM ZakazTypeJava WHERE UniKey = ?", {db::Value(last)})["JNumCircle"]
            .asInt(),
        3);
    // The circle to be deleted is now number 3 of 4, so a later one has to move down to close the
    // gap.
    circles.locate(last);
    circles.action(QStringLiteral("Del"))->trigger();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZakazTypeJava WHERE ZAKAZ_TYPE = 2"), 3);
    // Together with the count of 3 this shows the renumbering: had the last circle kept its
    // number, the maximum would still be 4.
    EXPECT_EQ(count("SELECT MAX(JNumCircle) AS n FROM ZakazTypeJava WHERE ZAKAZ_TYPE = 2"), 3);
}

// Circles is called without a type and returns those of all types in one set. The code that reads
// it goes by column name, so a column dropped or renamed in one backend would fail there; here it
// is reported by name.
TEST_P(TariffsTest, DistributionReadsEveryCircleColumn) {
    db::Recordset rs = DbLink().conn().open(db::Call("P_ZakazType").set("@R", proc::P_ZakazType::Circles));
    ASSERT_GT(rs.recordCount(), 0u);
    for (const char* c : {"UniKey",
                          "ZAKAZ_TYPE",
                          "JNumCircle",
                          "JWhereDriver",
                          "JNewDriverCount",
                          "JNewTime",
                          "JNewRepeat",
                          "JNewWaitTime",
                          "AddEqualRatingDrivers",
                          "JChangeZakazPlace",
                          "JChangeZakazPlaceKey",
                          "isZembaPublish",
                          "JCheckZakazType",
                          "JRepeateNotify",
                          "JExitEmpty",
                          "JShowAsFree",
                          "JSendToZoneNear",
                          "isDriverAutoAssign",
                          "JSendToGPSNear",
                          "RadiusGPS",
                          "JGPSAvailable",
                          "JUseAddressTo",
                          "JSendToZTAnalog",
                          "JSendToZTAnalogAdd",
                          "JShowFreeZakazTC"})
        EXPECT_TRUE(rs.hasColumn(c)) << c;
    // The type's own flag, not a copy kept on the circle.
    admin()->exec("UPDATE ZAKAZ_TYPE SET JShowFreeZakazTC = 1 WHERE UniKey = 3");
    // Opened again, since the first set was read before the flag was changed.
    db::Recordset again = DbLink().conn().open(db::Call("P_ZakazType").set("@R", proc::P_ZakazType::Circles));
    // The flag was raised for type 3 alone, so a circle may carry it exactly when it belongs to
    // that type.
    for (; !again.eof(); again.next())
        EXPECT_EQ(again["JShowFreeZakazTC"].asBool(), again["ZAKAZ_TYPE"].asInt() == 3);
}

// Type 3 is disabled first, which gives the filter something to hide: two types while it is on,
// three when it is off.
TEST_P(TariffsTest, TypeListFiltersSortsAndMoves) {
    admin()->exec("UPDATE ZAKAZ_TYPE SET isEnabled = 0 WHERE UniKey = 3");
    TFrameTransportType list;
    list.InitFrame();
    EXPECT_EQ(list.model->recordset().recordCount(), 2u);
    list.action(QStringLiteral("isEnabled"))->trigger();
    EXPECT_EQ(list.model->recordset().recordCount(), 3u);
    // Three clicks on one title come back to the list's own order.
    for (int i = 0; i < 3; ++i) list.titleClicked(2);
    // The list's own order is by position, with the name deciding between types that share one.
    EXPECT_EQ(list.selectOrder(), QStringLiteral(" ORDER BY Pos,ZAKAZ_TYPE"));
    // Type 3 stands last of the three, so a single step up makes it the second.
    list.locate(3);
    list.action(QStringLiteral("ToUp"))->trigger();
    EXPECT_EQ(list.currentKey(), 3);
    // OFFSET 1 skips the first row and reads the second, the place it should have reached.
    EXPECT_EQ(admin()->query("SELECT UniKey FROM ZAKAZ_TYPE ORDER BY Pos LIMIT 1 OFFSET 1")["UniKey"].asInt(),
              3);
    // A type in use stays, with the database's reason.
    list.locate(1);
    // Type 1 is in use, so the action ends in a message and the row stays.
    list.action(QStringLiteral("TCDel"))->trigger();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ZAKAZ_TYPE WHERE UniKey = 1"), 1);
    EXPECT_FALSE(ui_.messages.empty());
}

// ---- driver tariffs ----

TEST_P(TariffsTest, OnlyAnAdministratorStartsADriverTariffInThePast) {
    // A fixed noon on 10 March makes yesterday and the day before definite dates. TearDown()
    // releases the clock.
    db::SetClock([] { return db::DateTime::FromCivil(2026, 3, 10, 12, 0); });
    const db::Value yesterday(db::DateTime::FromCivil(2026, 3, 9, 12, 0));
    // The same steps run for both kinds of user. Inside the loop the name admin is this flag and
    // hides the fixture's admin() function.
    for (const bool admin : {false, true}) {
        Session().user.isAdmin = admin;
        TFormAddTaksa f;
        f.Prepare(db::Value());
        f.setDefaults();
        // The type and the client tariff are filled in correctly, so the start date is the one
        // thing left to complain about.
        f.setValue("TaksaType", db::Value(0));
        f.setValue("Rate", db::Value(1));
        f.setValue("DATEIN", yesterday);
        // No complaint is expected exactly when the user is an administrator.
        EXPECT_EQ(f.complaints().isEmpty(), admin) << admin;
        // A stored row keeps its start in the past, but is not moved further back.
        f.rowKey = 7;
        // Makes the card look like one opened on a stored row that started yesterday, without
        // needing such a row in the database. The start is compared with shownStart, so leaving it
        // as it was is allowed to everyone.
        f.shownStart = yesterday.asDateTime();
        EXPECT_TRUE(f.complaints().isEmpty());
        // One day earlier than the stored start: now the date is being moved back, and that is
        // again for the administrator alone.
        f.setValue("DATEIN", db::Value(db::DateTime::FromCivil(2026, 3, 8, 12, 0)));
        EXPECT_EQ(f.complaints().isEmpty(), admin);
    }
}

// Type 0 is tied to a client tariff, type 5 to a group of driver tariffs. Changing between them
// empties the choice that no longer applies, so a row never carries both.
TEST_P(TariffsTest, ComplexDriverTariffClearsTheClientTariff) {
    TFormAddTaksa f;
    f.Prepare(db::Value());
    f.setDefaults();
    f.setValue("DATEIN", db::Value(db::Now()));
    f.setValue("TaksaType", db::Value(0));
    f.setValue("Rate", db::Value(1));
    f.setValue("isDefault", db::Value(true));
    // Both the tariff and the default mark were set for type 0, so finding them empty afterwards
    // is the work of this change.
    f.setValue("TaksaType", db::Value(5));
    EXPECT_TRUE(f.value("Rate").isNull());
    EXPECT_FALSE(f.value("isDefault").asBool());
    // The text is compared in full: the group is the only thing missing, and the cleared client
    // tariff is not complained about for this type.
    EXPECT_EQ(f.complaints(), QStringLiteral("Не введен комплексный тариф!\r\n"));
    f.setValue("DriverTaksaGroupKey", db::Value(1));
    f.setValue("TaksaType", db::Value(0));
    EXPECT_TRUE(f.value("DriverTaksaGroupKey").isNull());
    // The client tariff does not come back with the type. It was emptied on the way to 5, so it
    // has to be chosen again.
    EXPECT_EQ(f.complaints(), QStringLiteral("не введен тариф Клиента\r\n"));
}

TEST_P(TariffsTest, MassChangeOfDriversTariffCountsTheDrivers) {
    // Counted before the change, because the change closes these very rows.
    const long long drivers = count("SELECT COUNT(*) AS n FROM TAKSA WHERE Rate = 1 AND DATEOUT IS NULL");
    TFrameRates list;
    list.InitFrame(1, 0);
    onCard<TFormRateChangeDriver>([](TFormRateChangeDriver& f) {
        f.setValue("TAXI_percent", db::Value(20.0));
        return PressOk(f);
    });
    list.ChangeDrivers();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Тариф был изменен ") + QString::number(drivers)));
    // A change does not overwrite the drivers' rows. Each open row is closed with its old percent,
    // and a new one with 20 is opened, so both queries have to give the original number.
    EXPECT_EQ(
        count("SELECT COUNT(*) AS n FROM TAKSA WHERE Rate = 1 AND TAXI_percent = 20 AND DATEOUT IS NULL"),
        drivers);
    EXPECT_EQ(
        count("SELECT COUNT(*) AS n FROM TAKSA WHERE Rate = 1 AND TAXI_percent = 10 AND DATEOUT IS NOT NULL"),
        drivers);
}

// A new group is written before its card is accepted, so items can be attached to it. Cancelling
// has to take back the group, its items and their periods, which is why all three tables are
// counted before and after.
TEST_P(TariffsTest, CancelledNewGroupLeavesNothing) {
    TFrameDriverTaksaGroup list;
    list.InitFrame(false);
    const char* const tables[] = {"DriverTaksaGroup", "DriverTaksaItem", "DriverTaksaItemTime"};
    std::map<std::string, long long> before;
    for (const char* t : tables) before[t] = count(std::string("SELECT COUNT(*) AS n FROM ") + t);
    long long group = 0;
    // One handler answers two nested dialogs: the group card opens first, and the item card is
    // opened from within it while the first is still running. onCard would not do, as it answers a
    // single type.
    ui_.dialog = [&](QDialog& d) -> int {
        if (auto* item = qobject_cast<TFormAddDriverTaksaItem*>(&d)) {
            item->addPeriod(TimeOfDay(8, 0), TimeOfDay(12, 0));
            return PressOk(*item);
        }
        auto* f = qobject_cast<TFormAddDriverTaksaGroup*>(&d);
        if (!f)
            return int(QDialog::Rejected);
        // The key is kept for the check after the dialog: above 0 it proves that the group card
        // did open with a row behind it. Otherwise unchanged counts would say nothing.
        group = f->group;
        EXPECT_EQ(f->Creator->text(), Session().user.FIO);
        // Only the ten characters of the date are compared, since the minute may change while the
        // test runs.
        EXPECT_EQ(f->Created->text().left(10), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        // An item written meanwhile, through its editor, goes with the group.
        f->items->action(QStringLiteral("New"))->trigger();
        EXPECT_EQ(f->items->model->rowCount(), 1);
        return int(QDialog::Rejected);
    };
    list.action(QStringLiteral("TaksaNew"))->trigger();
    ASSERT_GT(group, 0);
    for (const char* t : tables)
        EXPECT_EQ(count(std::string("SELECT COUNT(*) AS n FROM ") + t), before[t]) << t;
}

// A new item starts at the next switching time that lies after the given moment. At 10:00 that is
// 23:59:59 of the same day; at exactly 23:59:59 the moment has come, and the start moves to the
// next day.
TEST_P(TariffsTest, NewItemStartsAtTheSwitchingTime) {
    const db::DateTime switchTime = TimeOfDay(23, 59, 59);
    EXPECT_EQ(NewItemStart(switchTime, db::DateTime::FromCivil(2026, 3, 10, 10, 0)),
              db::DateTime::FromCivil(2026, 3, 10, 23, 59, 59));
    EXPECT_EQ(NewItemStart(switchTime, db::DateTime::FromCivil(2026, 3, 10, 23, 59, 59)),
              db::DateTime::FromCivil(2026, 3, 11, 23, 59, 59));
}

// Saves an item with three periods in a day and no end, then opens it again to set one. The
// seconds matter throughout, since an item that began or ended at 23:59 instead of 23:59:59 would
// not meet its neighbour.
TEST_P(TariffsTest, NewItemStoresItsPeriodsAndAnOpenEnd) {
    // With the time fixed at 10:00, the next switching time is 23:59:59 on the same day, and the
    // change line of the card has a known text.
    db::SetClock([] { return db::DateTime::FromCivil(2026, 3, 10, 10, 0); });
    TFrameDriverTaksaItems items;
    // Given to the frame before the group is loaded; the start of a new item is worked out from
    // it.
    items.switchTime = TimeOfDay(23, 59, 59);
    items.SetGroup(1);
    onCard<TFormAddDriverTaksaItem>([this](TFormAddDriverTaksaItem& f) {
        EXPECT_EQ(f.Changer->text(), Session().user.FIO);
        EXPECT_EQ(f.Changed->text(), QStringLiteral("10.03.2026 10:00"));
        f.setValue("TaksaType", db::Value(1));
        // Three separate periods become three rows in DriverTaksaItemTime under the one item.
        f.addPeriod(TimeOfDay(8, 0), TimeOfDay(12, 0));
        f.addPeriod(TimeOfDay(14, 0), TimeOfDay(18, 0));
        f.addPeriod(TimeOfDay(20, 0), TimeOfDay(22, 0));
        f.setValue("Comment", db::Value("Три окна"));
        return PressOk(f);
    });
    items.action(QStringLiteral("New"))->trigger();
    db::Recordset item = admin()->query("SELECT * FROM DriverTaksaItem WHERE Comment = 'Три окна'");
    ASSERT_EQ(item.recordCount(), 1u);
    // The group switches at 23:59:59, and so does its new item: to the second.
    EXPECT_EQ(item["DateBegin"].asDateTime(), db::DateTime::FromCivil(2026, 3, 10, 23, 59, 59));
    // No end was entered, which is stored as NULL and not as some far date.
    EXPECT_TRUE(item["DateEnd"].isNull());
    // Left alone by the script: the item covers the week up to day 7.
    EXPECT_EQ(item["WeekDayEnd"].asInt(), 7);
    db::Recordset times = admin()->query(
        "SELECT TimeBegin, TimeEnd FROM DriverTaksaItemTime WHERE DriverTaksaItem = ? ORDER BY TimeBegin",
        {db::Value(item["UniKeyDTI"].asInt())});
    ASSERT_EQ(times.recordCount(), 3u);
    EXPECT_EQ(times["TimeBegin"].asDateTime(), TimeOfDay(8, 0));
    // The rows are sorted by their start, so the last one is the evening period and has to end at
    // 22:00.
    times.last();
    EXPECT_EQ(times["TimeEnd"].asDateTime(), TimeOfDay(22, 0));

    // Opened again, the item shows its start and end to the second and who changed it; an
    // end set to the second is stored so.
    for (int r = 0; r < items.model->rowCount(); ++r)
        if (items.valueAt(r, "Comment").asText() == "Три окна")
            items.MainGrid->setCurrentIndex(items.model->index(r, 0));
    // The action below edits the current row. Without this check, a failed search would change
    // another item and the error would appear much later.
    ASSERT_EQ(items.currentValue("Comment").asText(), "Три окна");
    onCard<TFormAddDriverTaksaItem>([](TFormAddDriverTaksaItem& f) {
        EXPECT_EQ(f.start().asDateTime(), db::DateTime::FromCivil(2026, 3, 10, 23, 59, 59));
        // The clock still stands at 10:00, so the stored change time reads the same as it did when
        // the item was made.
        EXPECT_EQ(f.Changed->text(), QStringLiteral("10.03.2026 10:00"));
        f.setEnd(db::Value(db::DateTime::FromCivil(2026, 3, 31, 23, 59, 59)));
        return PressOk(f);
    });
    items.action(QStringLiteral("Update"))->trigger();
    EXPECT_EQ(admin()
                  ->query("SELECT DateEnd FROM DriverTaksaItem WHERE Comment = 'Три окна'")["DateEnd"]
                  .asDateTime(),
              db::DateTime::FromCivil(2026, 3, 31, 23, 59, 59));
}

// The driver tariff dialogs: their creation and change lines, the currency beside the fixed
// charges, and the "..." and clear buttons of their choices, pressed as a user presses them.
TEST_P(TariffsTest, DriverTariffDialogsShowWhoMadeThemTheCurrencyAndTheirPickers) {
    // The office's currency as its settings name it.
    struct Kept {
        // The currency name belongs to settings shared by the whole process. The destructor puts
        // it back on every way out, including a failed ASSERT that leaves the test early.
        std::string name = Server().NationalCurrencyStr;
        ~Kept() { Server().NationalCurrencyStr = name; }
    } kept;
    Server().NationalCurrencyStr = "руб.";
    const QString currency = QStringLiteral("руб.");
    // Returns nothing, so ASSERT may be used inside. On a missing button it leaves only this
    // helper, which prevents the null click, while the test itself goes on.
    auto click = [](QWidget& w, const char* name) {
        auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    };
    // A picker window answered by standing on a row of its list.
    auto pickRow = [this](long long key) {
        // The key is copied into the handler, which stays in place for the clicks that follow
        // until another call of pickRow or an assignment replaces it.
        ui_.dialog = [key](QDialog& d) {
            auto* host = qobject_cast<TFormClear*>(&d);
            if (!host)
                return int(QDialog::Rejected);
            EXPECT_TRUE(host->MainPanel->findChild<ListFrame*>()->locate(key));
            return int(QDialog::Accepted);
        };
    };
    {
        TFormAddTaksa f;
        f.Prepare(db::Value());
        auto* label = f.findChild<QLabel*>(QStringLiteral("TAXI_taksaCurrency"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), currency);
        SaveShot(f, QStringLiteral("driver_tariff"));
    }
    {
        TFormRateChangeDriver f;
        // Only tariff 1 is loaded for the mass change; nothing is run, so the drivers' rows remain
        // as they are.
        f.LoadRate(1, QStringLiteral("Городской"));
        EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("TAXI_taksaCurrency"))->text(), currency);
        pickRow(2);
        click(f, "PickCarType");
        EXPECT_EQ(f.value("CarType").asInt(), 2);
        click(f, "ClearCarType");
        EXPECT_EQ(f.value("CarType").asInt(), 0) << "the cleared type is 0";
        pickRow(2);
        click(f, "PickGeoRegion");
        EXPECT_EQ(f.value("GeoRegion").asInt(), 2);
        // From here on the picker is closed without a choice, which must leave the region picked
        // just before untouched.
        ui_.dialog = [](QDialog&) { return int(QDialog::Rejected); };
        click(f, "PickGeoRegion");
        EXPECT_EQ(f.value("GeoRegion").asInt(), 2) << "nothing picked keeps the region";
        click(f, "ClearGeoRegion");
        // A cleared region is NULL, while the cleared car type above is 0: the two clear buttons
        // differ and must not be made alike.
        EXPECT_TRUE(f.value("GeoRegion").isNull());
        SaveShot(f, QStringLiteral("driver_tariff_mass_change"));
    }
    {
        TFormAddDriverTaksaItem f;
        ASSERT_TRUE(f.LoadItem(1, 0));
        EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("TaksaFixedCurrency"))->text(), currency);
        // The client tariff is picked and then cleared, and as with the region an empty choice is
        // NULL.
        pickRow(2);
        click(f, "PickRate");
        EXPECT_EQ(f.value("Rate").asInt(), 2);
        click(f, "ClearRate");
        EXPECT_TRUE(f.value("Rate").isNull());
        Shot(f, QStringLiteral("driver_tariff_item"));
    }
    {
        // The demo group: made on 1 January by the administrator.
        TFrameDriverTaksaGroup list;
        list.InitFrame(false);
        ASSERT_TRUE(list.locate(1));
        QString created, creator;
        // The texts are copied out and compared after the dialog. If the card never opened, they
        // would still be empty and the comparisons would fail, whereas checks inside the handler
        // would simply not run.
        onCard<TFormAddDriverTaksaGroup>([&](TFormAddDriverTaksaGroup& f) {
            created = f.Created->text();
            creator = f.Creator->text();
            Shot(f, QStringLiteral("driver_tariff_group"));
            return int(QDialog::Rejected);
        });
        list.action(QStringLiteral("TaksaUpdate"))->trigger();
        EXPECT_EQ(created, QStringLiteral("01.01.2026 09:00"));
        EXPECT_EQ(creator, QStringLiteral("Белов Андрей Николаевич"));
    }
    {
        // A taximeter row of the day tariff, and a new one.
        TFrameRateSubList rows(RateSubList::TaximeterRows);
        rows.SetRate(1);
        ASSERT_GT(rows.model->rowCount(), 0);
        QString created, creator;
        // The same handler serves the two openings that follow, so created and creator are
        // overwritten by the second one.
        onCard<TFormAddGPXRate>([&](TFormAddGPXRate& f) {
            created = f.Created->text();
            creator = f.Creator->text();
            SaveShot(f, QStringLiteral("taximeter_row"));
            // A zone is set first, so that the NULL afterwards can be credited to the clear
            // button.
            f.setValue("ZoneKey", db::Value(1));
            f.findChild<QPushButton*>(QStringLiteral("ClearZoneKey"))->click();
            EXPECT_TRUE(f.value("ZoneKey").isNull());
            return int(QDialog::Rejected);
        });
        rows.action(QStringLiteral("Update"))->trigger();
        EXPECT_EQ(created, QStringLiteral("05.01.2026 10:00"));
        EXPECT_EQ(creator, QStringLiteral("Белов Андрей Николаевич"));
        rows.action(QStringLiteral("New"))->trigger();
        // For a row not saved yet, the card names the user who is signed in.
        EXPECT_EQ(creator, Session().user.FIO);
    }
}

TEST_P(TariffsTest, MassSettingOfAGroupIsRefusedForAMixedFilter) {
    // The form opens with a group already in its filter, DTG. Asking for individual tariffs as
    // well contradicts that, since a driver's row is either individual or tied to a group.
    TFormRateChangeDriverGroup f;
    f.InitForm(1, QStringLiteral("Смена+5%"));
    f.setValue("TaksaType", db::Value(0));
    EXPECT_EQ(
        f.complaints(),
        QStringLiteral("Фильтр не может содержать одновременно индивидуальный тариф и комплексный\r\n"));
    // Times are counted in seconds, so two days back is 2 x 86400. This is clearly before today
    // whatever the hour of the run.
    f.setValue("TimeChanging", db::Value(db::DateTime{db::Now().secs - 2 * 86400}));
    // Emptying the group removes the contradiction, so that the date is the only complaint left.
    f.setValue("DTG", db::Value());
    EXPECT_EQ(f.complaints(), QStringLiteral("Дата начала не может быть меньше текущей даты!\r\n"));
    // Drivers with a current individual tariff of that kind move to the group.
    const long long expected = count(
        "SELECT COUNT(DISTINCT T.DRIVER) AS n FROM TAKSA T JOIN DRIVERS D ON D.UniKey = T.DRIVER WHERE "
        "T.TaksaType = 0 "
        "AND T.DATEOUT IS NULL AND (D.v_date_end IS NULL OR D.v_date_end > ?)",
        {db::Value(db::Now())});
    // At least one driver has to match the filter, or the run would succeed by doing nothing.
    ASSERT_GT(expected, 0);
    // Tomorrow passes the date check that two days ago did not.
    f.setValue("TimeChanging", db::Value(db::DateTime{db::Now().secs + 86400}));
    // Run() gives the number of drivers moved. The expected number counts distinct drivers,
    // because one driver may have several open individual rows and still moves once.
    EXPECT_EQ(f.Run(), expected);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM TAKSA WHERE DriverTaksaGroupKey = 1 AND TaksaType = 5"),
              expected);
}

// ---- taxi services' links ----

TEST_P(TariffsTest, TaxiServiceLinksKeepTheirPositions) {
    // Works on the procedures directly, without a dialog. A second taxi service is made, tariffs,
    // regions and an order source are linked to it, and in the end it is deleted, while the demo's
    // own service resists deletion.
    db::Connection& c = DbLink().conn();
    db::Call make("P_LPSrc");
    make.set("@R", proc::P_LPSrc::Add)
        .set("@LP", 1)
        .set("@TaxiName", "Вторая")
        .set("@isEnabled", true)
        .set("@PhonePrefix", db::Value());
    // The key of the new service comes back through this output parameter.
    make.set("@TaxiNameColor", 16711935).out("@UniKey");
    c.execute(make);
    const long long service = make.get("@UniKey").asInt();
    ASSERT_GT(service, 0);
    // A position of 0 means that none is passed, which is how the calls that remove a link or
    // attach an order source use it.
    auto link = [&](const char* proc, int code, long long key, int pos) {
        db::Call l(proc);
        l.set("@R", code).set("@UniKey", key).set("@LPSrc", service);
        if (pos)
            l.set("@Pos", pos);
        c.execute(l);
    };
    // The keys are kept in the order in which the procedure returns them, and that order is what
    // the checks are about.
    auto keys = [&](const char* proc, int code) {
        db::Call l(proc);
        l.set("@R", code).set("@LPSrc", service);
        std::vector<long long> out;
        for (db::Recordset rs = c.open(l); !rs.eof(); rs.next()) out.push_back(rs["UniKey"].asInt());
        return out;
    };
    // Tariff 2 is placed before tariff 1 on purpose: sorting by key would give the opposite order
    // and be noticed.
    link("P_Rates", proc::P_Rates::LinkService, 2, 1);
    link("P_Rates", proc::P_Rates::LinkService, 1, 2);
    EXPECT_EQ(keys("P_Rates", proc::P_Rates::ServiceRates), (std::vector<long long>{2, 1}));
    // Saving again after a move rewrites every position from 1.
    link("P_Rates", proc::P_Rates::LinkService, 1, 1);
    // The link already exists, so the call changes its position instead of adding a second one.
    // After the first of the two calls both tariffs stand at 1; the order is right again only when
    // the whole list has been written.
    link("P_Rates", proc::P_Rates::LinkService, 2, 2);
    EXPECT_EQ(keys("P_Rates", proc::P_Rates::ServiceRates), (std::vector<long long>{1, 2}));
    link("P_Rates", proc::P_Rates::UnlinkService, 1, 0);
    // Removing one link leaves the other in place.
    EXPECT_EQ(keys("P_Rates", proc::P_Rates::ServiceRates), (std::vector<long long>{2}));
    // A region removed and added again before OK stays linked, at its new place.
    link("P_LPSrcGeoLink", proc::P_LPSrcGeoLink::Link, 1, 1);
    link("P_LPSrcGeoLink", proc::P_LPSrcGeoLink::Link, 2, 2);
    link("P_LPSrcGeoLink", proc::P_LPSrcGeoLink::Unlink, 1, 0);
    link("P_LPSrcGeoLink", proc::P_LPSrcGeoLink::Link, 2, 1);
    link("P_LPSrcGeoLink", proc::P_LPSrcGeoLink::Link, 1, 2);
    // Region 1 was taken out and came back second, so the final order is 2, 1 with neither region
    // lost or doubled.
    EXPECT_EQ(keys("P_LPSrcGeoLink", proc::P_LPSrcGeoLink::OfService), (std::vector<long long>{2, 1}));
    // An order source belongs to one service at a time.
    link("P_OrdersSrc", proc::P_OrdersSrc::LinkService, 1, 0);
    // Linking the source to the new service must not leave a second link to another one.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM OrderSrcLPSrcLink WHERE OrderSrc = 1"), 1);
    db::Call list("P_LPSrc");
    // The condition is a piece of SQL added to the query of the procedure, in which L stands for
    // the services; it narrows the list to the new one.
    list.set("@R", proc::P_LPSrc::List)
        .set("@LP", 1)
        .set("@SelectOrder", " AND L.UniKey=" + std::to_string(service));
    db::Recordset rs = c.open(list);
    ASSERT_EQ(rs.recordCount(), 1u);
    EXPECT_EQ(rs["TaxiName"].asText(), "Вторая");
    // Of the two tariffs linked at first only tariff 2 is left, so the list shows its name alone.
    EXPECT_EQ(rs["RateList"].asText(), "Ночной");
    EXPECT_FALSE(rs["OrderSrcList"].asText().empty());
    // The demo's own service has orders: it stays, with the reason.
    db::Call del("P_LPSrc");
    // The key goes in and comes out of the same parameter: it returns as 0 when the deletion was
    // refused, with the text in @Reason.
    del.set("@R", proc::P_LPSrc::Delete).set("@UniKey", 1).out("@Reason");
    c.execute(del);
    EXPECT_EQ(del.get("@UniKey").asInt(), 0);
    EXPECT_FALSE(del.get("@Reason").asText().empty());
    db::Call gone("P_LPSrc");
    gone.set("@R", proc::P_LPSrc::Delete).set("@UniKey", service).out("@Reason");
    c.execute(gone);
    // Anything but 0 says that the service was deleted, even though it still had links.
    EXPECT_NE(gone.get("@UniKey").asInt(), 0);
    // The region links are gone along with the service and do not stay behind pointing at a
    // missing key.
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM LPSrcGeoLink WHERE LPSrc = ?", {db::Value(service)}), 0);
}

TEST_P(TariffsTest, TaxiServiceDialogWritesItsLinksByPosition) {
    // Edits the demo's own service the way a user would. The card holds three lists of links,
    // sources at index 0, tariffs at 1 and regions at 2, and on saving the order of the rows
    // becomes the stored positions.
    TFrameLPSrc list;
    list.InitFrame(1, 0);
    ASSERT_EQ(list.currentKey(), 1);
    int changedCalls = 0;
    list.OnChanged = [&](bool) { ++changedCalls; };
    onCard<TFormAddLPSrc>([](TFormAddLPSrc& f) {
        // The starting order is checked first, since moving the second tariff up proves something
        // only if it was second.
        EXPECT_EQ(f.keys(1), (std::vector<long long>{1, 2}));
        // Names and the phone lose the blanks around them; a name of blanks is no name.
        f.setValue("TaxiName", db::Value("   "));
        EXPECT_EQ(f.complaints(), QStringLiteral("Не введено название службы такси!\r\n"));
        // Typing needs an active window, because key presses go to the widget that has the focus.
        Activate(&f);
        f.control("TaxiName")->setFocus(Qt::MouseFocusReason);
        // Selects the three blanks set above, so that the typed text replaces them instead of
        // being added.
        Press(&f, Qt::Key_A, Qt::ControlModifier);
        Type(&f, QStringLiteral("  Заводское такси  "));
        // While the user types, the blanks stay in the field; they are taken off when the card is
        // saved.
        EXPECT_EQ(f.value("TaxiName").asText(), "  Заводское такси  ");
        f.setValue("SMPP_name", db::Value(" Zavod "));
        // A phone prefix of nothing but blanks is no prefix and becomes NULL.
        f.setValue("PhonePrefix", db::Value("   "));
        f.setValue("WEBPhone", db::Value(" 8-800 "));
        // The night tariff goes first; the second region is dropped.
        f.lists_[1]->setCurrentRow(1);
        // The current row is the second, so one step up puts the night tariff first.
        f.moveLink(1, -1);
        f.moveLink(1, -1);  // already first: nothing changes
        f.lists_[2]->setCurrentRow(1);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete f.lists_[2]->takeItem(1);
        return PressOk(f);
    });
    list.edit(false);
    db::Recordset rates = admin()->query("SELECT Rate, Pos FROM LPSrcRateLink WHERE LPSrc = 1 ORDER BY Pos");
    ASSERT_EQ(rates.recordCount(), 2u);
    // Tariff 2 comes first with position 1: the positions were written anew from the order of the
    // rows.
    EXPECT_EQ(rates["Rate"].asInt(), 2);
    EXPECT_EQ(rates["Pos"].asInt(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM LPSrcGeoLink WHERE LPSrc = 1"), 1);
    db::Recordset service = admin()->query("SELECT * FROM LPSrc WHERE UniKey = 1");
    EXPECT_TRUE(service["PhonePrefix"].isNull());
    EXPECT_EQ(service["WEBPhone"].asText(), "8-800");
    EXPECT_EQ(service["LPSrcName"].asText(), "Заводское такси");
    EXPECT_EQ(service["SMPP_name"].asText(), "Zavod");
    // One save gives one notice to the owner of the list, however many links were changed.
    EXPECT_EQ(changedCalls, 1);
    // Without a legal person (the picker) nothing is made.
    TFrameLPSrc picker;
    picker.readOnly = true;
    picker.InitFrame(0, 1);
    // The script is removed as well, so nothing here would fill in or accept a card; the count
    // below confirms that no service was added.
    ui_.dialog = nullptr;
    picker.edit(true);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM LPSrc"), 1);
}

TEST_P(TariffsTest, ASourceTakenFromATaxiServiceStaysTakenInTheDialogAndTheList) {
    // A source that also names the service it was once created with: its link is what counts.
    admin()->exec("UPDATE OrdersSrc SET LPSrc = 1 WHERE UniKey = 2");
    TFrameLPSrc list;
    list.InitFrame(1, 0);
    ASSERT_EQ(list.currentKey(), 1);
    // Reads the rows as the user sees them, from top to bottom.
    auto names = [](QListWidget* l) {
        QStringList out;
        for (int r = 0; r < l->count(); ++r) out << l->item(r)->text();
        return out;
    };
    onCard<TFormAddLPSrc>([&](TFormAddLPSrc& f) {
        // Both sources are shown at first, so the one missing later has been removed by the test.
        EXPECT_EQ(names(f.lists_[0]), (QStringList{QStringLiteral("Сайт"), QStringLiteral("Телефон")}));
        // The button takes out the current row, here the first, which is the source changed at the
        // beginning of the test.
        f.lists_[0]->setCurrentRow(0);
        QPushButton* take = nullptr;  // the first "Убрать" is the sources' own
        for (QPushButton* b : f.findChildren<QPushButton*>())
            if (!take && b->text() == QStringLiteral("Убрать"))
                take = b;
        EXPECT_NE(take, nullptr);
        if (take)
            take->click();
        return PressOk(f);
    });
    list.edit(false);
    // The card is opened afresh and loads its lists from the database, so what it shows is what
    // was saved.
    onCard<TFormAddLPSrc>([&](TFormAddLPSrc& f) {
        EXPECT_EQ(names(f.lists_[0]), QStringList{QStringLiteral("Телефон")}) << "the removal sticks";
        return int(QDialog::Rejected);
    });
    list.edit(false);
    EXPECT_EQ(list.currentValue("OrderSrcList").asText(), "Телефон") << "the list says what the dialog says";
    db::Call sources("P_OrdersSrc");
    sources.set("@R", proc::P_OrdersSrc::List).set("@SelectOrder", " AND OS.UniKey=2");
    // The column reports the link and not the service that the source's own row still names, which
    // is 1 from the update above.
    EXPECT_TRUE(DbLink().conn().open(sources)["LPSrc"].isNull()) << "the source list agrees too";
}

TEST_P(TariffsTest, MainWindowOpensTheScreens) {
    // Runs the actions by name as the menu does. This is a check that each name leads to a working
    // frame; what the screens do is tested above.
    TMainForm form(dir_->path());
    for (const char* name : {"Rates", "OtherServices", "TransportType", "DriverTaksaGroup", "GeoTaxi"}) {
        ASSERT_TRUE(form.runAction(QString::fromLatin1(name))) << name;
        ASSERT_NE(form.workFrame, nullptr) << name;
    }
    // The loop leaves the last screen open, so this looks at the one for GeoTaxi and makes sure it
    // has some content.
    EXPECT_NE(form.workFrame->findChild<QLabel*>(), nullptr);
}

// "Элемент комплексного тарифа", tab "С заказа": a click anywhere in a field (its left part,
// its middle, its right end) lands on the field itself, nothing lies over it, and what is
// typed next goes there and nowhere else. Under a real display (Xvfb with a window manager)
// the widget under the point is the one the window system hands the click to.
TEST_P(TariffsTest, AClickAnywhereInADriverTariffItemFieldReachesIt) {
    TFormAddDriverTaksaItem f;
    ASSERT_TRUE(f.LoadItem(1, 0));
    // Type 1 makes the percent fields of this page available; a hidden field could not be clicked.
    f.setValue("TaksaType", db::Value(1));
    f.resize(800, 600);
    ASSERT_TRUE(ActivateAndWait(&f));
    QWidget* page = f.page(QStringLiteral("С заказа"));
    ASSERT_NE(page, nullptr);
    f.tabs()->setCurrentWidget(page);
    // After the switch of tabs the page has to be really on the screen before points on it can be
    // looked up, so the test waits until a widget answers at its corner.
    WaitFor([&] { return page->isVisible() && QApplication::widgetAt(page->mapToGlobal(QPoint(5, 5))); });
    for (const char* name : {"TaksaPercent", "TaksaCalc", "ClearingPercent"}) {
        auto* field = qobject_cast<QLineEdit*>(f.control(name));
        ASSERT_NE(field, nullptr) << name;
        ASSERT_TRUE(field->isVisible()) << name;
        // Six pixels in from each edge and the middle: with a width of 200, that is 6, 100 and
        // 194. A neighbour overlapping just one end would be found too.
        for (int x : {6, field->width() / 2, field->width() - 6}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(x));
            const QPoint at(x, field->height() / 2);
            QWidget* under = QApplication::widgetAt(field->mapToGlobal(at));
            // When something else lies at the point, the failure names its class and object name.
            EXPECT_EQ(under, field) << (under ? under->metaObject()->className() : "nothing") << " "
                                    << (under ? under->objectName().toStdString() : std::string());
            // The focus is first moved away. Otherwise the second and third click in a field would
            // pass on the focus left by the first.
            f.control("Comment")->setFocus();
            // The click as the window system delivers it, to the window at that point.
            QWindow* window = f.windowHandle();
            // The event needs the position inside the window, while the field knows it only
            // relative to itself, so it goes through screen coordinates.
            const QPointF local = window->mapFromGlobal(field->mapToGlobal(at));
            // Static, so that the time keeps growing over all fields and points. Presses 500 apart
            // are further from each other than Qt's usual double click interval of 400 ms, and
            // each one counts as a single click.
            static int stamp = 0;
            // The first button argument is the state after the event: the left button is down
            // after the press and none is after the release.
            qt_handleMouseEvent(window, local, field->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                QEvent::MouseButtonPress, Qt::NoModifier, stamp += 500);
            qt_handleMouseEvent(window, local, field->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                                QEvent::MouseButtonRelease, Qt::NoModifier, stamp += 10);
            EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == field; }, 1000));
        }
    }
    // Typed after a click, the percent is the percent and the note stays empty.
    auto* percent = qobject_cast<QLineEdit*>(f.control("TaksaPercent"));
    percent->setFocus();
    // With everything selected, the typed digit replaces the old percent instead of being added to
    // it.
    percent->selectAll();
    QKeyEvent six(QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, QStringLiteral("6"));
    // Sent to whichever widget has the focus, not to the field by name, so a wrong focus would put
    // the 6 elsewhere and fail the checks.
    QApplication::sendEvent(QApplication::focusWidget(), &six);
    EXPECT_DOUBLE_EQ(f.value("TaksaPercent").asDouble(), 6.0);
    EXPECT_EQ(f.value("Comment").asText(), "");
}

// Runs each test above once per database backend, with the backend's name as part of the test
// name, so a failure tells which of them behaves differently.
INSTANTIATE_TEST_SUITE_P(Backends, TariffsTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
