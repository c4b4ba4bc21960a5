// Pickers in the frame host, grid layouts and their editor, the filter builder, the small
// dialogs with the error report, and the order source, arrival-time and module type lists.
#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "database/procedures/codes/P_DriverCardLog.h"
#include "database/testsupport/stub_http_server.h"
#include "desktop/cars/offers.h"
#include "desktop/core/data/cell_room.h"
#include "desktop/core/data/extra_service_record.h"
#include "desktop/core/data/fine_record.h"
#include "desktop/core/data/formats.h"
#include "desktop/core/data/order_sources.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/filter_form.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/grid_patterns.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/pick_frames.h"
#include "desktop/core/dialogs/pickers.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/dialogs/tool_rows.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/drivers/driver_docs.h"
#include "desktop/drivers/offers.h"
#include "desktop/finance/offers.h"
#include "desktop/geography/offers.h"
#include "desktop/orders/lists/order_lists.h"
#include "desktop/orders/offers.h"
#include "desktop/phones/offers.h"
#include "desktop/reports/report_forms.h"
#include "desktop/tariffs/offers.h"
#include "desktop/telephony/sms/sms_screens.h"
#include "desktop/tests/cell_check.h"
#include "desktop/tests/desktop_fixture.h"
#include "platform/db/call.h"

namespace dorvik::desktop::test {
namespace {

// A tool bar kept whole shows every button at any width: what does not fit goes to the rows
// below it, in order, and comes back when the window widens; an action shown later finds
// its place too.
TEST(ToolBarRows, EveryButtonStaysInSightAtAnyWidth) {
    QWidget w;
    auto* v = new QVBoxLayout(&w);
    auto* bar = new QToolBar(&w);
    bar->setObjectName(QStringLiteral("Bar"));
    KeepToolBarWhole(bar);
    v->addWidget(bar);
    v->addWidget(new QLabel(QStringLiteral("список"), &w), 1);
    QList<QAction*> actions;
    for (const char* t : {"Нераспределенные (Ctrl+F7)", "Распределенные (Ctrl+F8)", "Предварительные",
                          "Телефонные", "SMS", "WWW", "Новый заказ", "Изменить заказ", "Удалить заказ"})
        actions << bar->addAction(QString::fromUtf8(t));
    QAction* later = bar->addAction(QStringLiteral("Из шаблона"));
    later->setVisible(false);
    auto shown = [&] {
        QStringList hidden;
        for (QToolBar* b : w.findChildren<QToolBar*>()) {
            auto* more = b->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            if (more && more->isVisible())
                hidden << b->objectName() + QStringLiteral(" has »");
            for (QAction* a : b->actions())
                if (a->isVisible() && (!b->widgetForAction(a) || !b->widgetForAction(a)->isVisible()))
                    hidden << a->text();
        }
        QStringList order;
        for (QToolBar* b : w.findChildren<QToolBar*>())
            for (QAction* a : b->actions()) order << a->text();
        return std::make_pair(hidden, order);
    };
    QStringList all;
    for (QAction* a : actions) all << a->text();
    all << later->text();
    for (int width : {1300, 700, 420, 1300}) {
        SCOPED_TRACE(width);
        w.resize(width, 300);
        w.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const auto [hidden, order] = shown();
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(order, all);
    }
    later->setVisible(true);
    w.resize(420, 300);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(shown().first.isEmpty()) << shown().first.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(later->isVisible());
}

// A grid on a page of a tab widget (the order card's "История") keeps its names whole as any
// other: the page lies in Qt's own holder, which is no reason to leave it to Qt.
TEST(CellRoom, AGridOnATabPageGrowsToItsTexts) {
    QTabWidget tabs;
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* grid = new QTableWidget(1, 3, page);
    grid->setHorizontalHeaderLabels({QStringLiteral("-"), QStringLiteral("ФИО"), QStringLiteral("Действие")});
    v->addWidget(grid);
    tabs.addTab(page, QStringLiteral("История"));
    tabs.resize(700, 300);
    tabs.show();
    grid->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Федоров Фёдор Александрович")));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_GE(grid->columnWidth(1),
              grid->fontMetrics().horizontalAdvance(QStringLiteral("Федоров Фёдор Александрович")));
}

// Every grid and tree shows the texts of its cells whole: a column narrower than its title or
// its texts grows to them; a text longer than a column may grow to wraps in a row grown to
// hold it; texts that come or change later are measured again; a column the design made
// wider stays as it is.
TEST(CellRoom, EveryCellShowsItsTextWholeOrWrappedInATallerRow) {
    QWidget w;
    auto* v = new QVBoxLayout(&w);
    auto* grid = new QTableWidget(3, 4, &w);
    grid->setObjectName(QStringLiteral("History"));
    grid->setHorizontalHeaderLabels({QStringLiteral("-"), QStringLiteral("ФИО"), QStringLiteral("Действие"),
                                     QStringLiteral("Наименование агента по приему платежей")});
    for (int c = 0; c < 3; ++c) grid->setColumnWidth(c, 40);
    grid->setColumnWidth(3, 500);
    auto* tree = new QTreeWidget(&w);
    tree->setObjectName(QStringLiteral("Columns"));
    tree->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Поле в БД")});
    tree->setColumnWidth(0, 40);
    v->addWidget(grid);
    v->addWidget(tree);
    w.resize(1000, 600);
    w.show();
    const QString along = QStringLiteral(
        "Изменение заказа: Клиент отказался от поездки, водитель ждал у подъезда пятнадцать минут, "
        "диспетчер предложил другую машину, клиент не ответил на повторный звонок");
    const struct {
        int row, column;
        const char* text;
    } cells[] = {
        {0, 1, "Федоров Фёдор Александрович"}, {0, 2, "Новый заказ"}, {1, 2, nullptr}, {2, 0, "В пути"}};
    for (const auto& c : cells)
        grid->setItem(c.row, c.column, new QTableWidgetItem(c.text ? QString::fromUtf8(c.text) : along));
    new QTreeWidgetItem(tree, {QStringLiteral("Цвет в Где машины"), QStringLiteral("ShapeColorCar")});
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    settle();
    EXPECT_TRUE(CutCellTexts(grid).isEmpty()) << CutCellTexts(grid).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(CutCellTexts(tree).isEmpty()) << CutCellTexts(tree).join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(grid->columnWidth(2), WidestColumn(grid->viewport()->width())) << "a long text wraps";
    EXPECT_GT(grid->rowHeight(1), grid->rowHeight(0)) << "in a taller row";
    EXPECT_EQ(grid->columnWidth(3), 500) << "a wider design stays";
    const QFontMetrics titles(grid->horizontalHeader()->font());
    EXPECT_GE(grid->columnWidth(0), titles.horizontalAdvance(QStringLiteral("-")));
    // A text that comes later is measured too.
    grid->item(2, 0)->setText(QStringLiteral("Водитель назначен вручную"));
    settle();
    EXPECT_TRUE(CutCellTexts(grid).isEmpty()) << CutCellTexts(grid).join(QLatin1Char('\n')).toStdString();
}

std::vector<long long> Keys(const ListFrame& f) {
    std::vector<long long> out;
    const db::Recordset& rs = f.model->recordset();
    const int c = rs.columnIndex("UniKey");
    for (std::size_t r = 0; r < rs.recordCount(); ++r)
        out.push_back(rs.row(r).at(static_cast<std::size_t>(c)).asInt());
    return out;
}

std::vector<std::string> Fields(const ListFrame& f) {
    std::vector<std::string> out;
    for (const GridColumn& c : f.model->columns()) out.push_back(c.field);
    return out;
}

class DialogsTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        Session().developerMode = false;
    }
    void TearDown() override {
        db::SetClock(nullptr);
        DesktopTest::TearDown();
    }
    void connect(int user = 1, int profile = 1) {
        connectAs(user, profile);
        Session().user.isAdmin = profile == 1;
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    long long count(const std::string& sql) { return admin()->query(sql)["n"].asInt(); }
    int hostsShown = 0;
    // Scripts the hosts: `act` gets the host and its frame and gives the result.
    void onHost(std::function<int(TFormClear&, ListFrame&)> act) {
        ui_.dialog = [this, act](QDialog& d) {
            auto* host = qobject_cast<TFormClear*>(&d);
            if (!host)
                return int(QDialog::Rejected);
            ++hostsShown;
            auto* frame = host->MainPanel->findChild<ListFrame*>();
            return frame ? act(*host, *frame) : int(QDialog::Rejected);
        };
    }
};

// ---- one date format, whole titles ----

// A date shows in the office's format wherever it stands: in the period dialog's edits, on
// the cards' labels and in the lists, its time only when it has one.
TEST_P(DialogsTest, DatesShowInTheOfficesFormatEverywhere) {
    const struct {
        db::Value value;
        const char* text;
    } cases[] = {{db::Value(), ""},
                 {db::Value(db::DateTime::FromCivil(2026, 12, 15)), "15.12.2026"},
                 {db::Value(db::DateTime::FromCivil(2026, 11, 30, 23, 59, 59)), "30.11.2026 23:59:59"}};
    for (const auto& c : cases) EXPECT_EQ(OfficeDate(c.value), QString::fromUtf8(c.text)) << c.text;

    connect();
    // Whatever language the machine speaks: the month is a number.
    const QLocale was;
    QLocale::setDefault(QLocale::c());
    reports::TFormReports_taxi_sum period(1);
    QLocale::setDefault(was);
    period.Date1->setDate(QDate(2026, 12, 15));
    EXPECT_EQ(period.Date1->text(), QStringLiteral("15.12.2026"));

    const long long doc = count("SELECT MIN(UniKey) AS n FROM DriverDocs");
    ASSERT_GT(doc, 0);
    admin()->exec("UPDATE DriverDocs SET DateCreate = '2026-11-30 23:59:59' WHERE UniKey = ?",
                  {db::Value(doc)});
    TFormAddDriverDoc card;
    card.LoadDriverDoc(doc, 0, 0);
    EXPECT_TRUE(card.Created->text().startsWith(QStringLiteral("30.11.2026 23:59:59 ")))
        << card.Created->text().toStdString();
}

// A column narrower than its title grows to show the title whole; a picture column keeps
// its width, its title being a sign.
TEST(ListTitles, ADesignedWidthNarrowerThanItsTitleGrowsToIt) {
    RecordsetModel model;
    GridColumn picture("Kind", QStringLiteral("-"), 16);
    picture.picture = [](const db::Value&) { return QIcon(); };
    model.setColumns({picture,
                      {"Phone", QStringLiteral("Телефон клиента"), 40},
                      {"TaxiNum", QStringLiteral("Позывной"), 300}});
    QTableView view;
    view.setModel(&model);
    model.applyWidths(&view);
    const QFontMetrics fm(view.horizontalHeader()->font());
    EXPECT_EQ(view.columnWidth(0), 16);
    EXPECT_GT(view.columnWidth(1), fm.horizontalAdvance(QStringLiteral("Телефон клиента")));
    EXPECT_EQ(view.columnWidth(2), 300) << "a wider design stays";
}

// ---- pickers ----

TEST_P(DialogsTest, PickerGivesTheRowOnOkAndNothingOnCloseOrCancel) {
    connect();
    QString caption;
    onHost([&](TFormClear& host, ListFrame& frame) {
        caption = host.windowTitle();
        EXPECT_EQ(frame.currentKey(), 2) << "the preselected type";
        EXPECT_TRUE(frame.readOnly);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(PickTransportType(2), 2);
    EXPECT_EQ(caption, QStringLiteral("Выберите тип транспортного средства из списка"));

    onHost([](TFormClear& host, ListFrame& frame) {
        frame.locate(3);
        host.show();
        host.close();  // the window's close box
        return host.result();
    });
    EXPECT_EQ(PickTransportType(2), 0);
    onHost([](TFormClear&, ListFrame&) { return int(QDialog::Rejected); });
    EXPECT_EQ(PickTransportType(2), 0);
}

TEST_P(DialogsTest, CancelDisabledHostIgnoresEscape) {
    connect();
    bool stayedOpen = false, cancelOff = false;
    long long chosen = 0;
    onHost([&](TFormClear& host, ListFrame& frame) {
        host.show();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&host, &esc);
        stayedOpen = host.isVisible();
        cancelOff = !host.Cancel->isEnabled();
        chosen = frame.currentKey();
        host.OK->click();
        return host.result();
    });
    const std::int32_t driver = PickDriver(QString());
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(cancelOff);
    EXPECT_GT(driver, 0);
    EXPECT_EQ(driver, chosen);

    // An ordinary host closes on Esc.
    onHost([&](TFormClear& host, ListFrame&) {
        host.show();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&host, &esc);
        stayedOpen = host.isVisible();
        return host.result();
    });
    EXPECT_EQ(PickVIP(QString()), 0);
    EXPECT_FALSE(stayedOpen);
}

TEST_P(DialogsTest, EmptyListsOpenTheWindowOrAnswerZeroAtOnce) {
    admin()->exec("DELETE FROM VIP");
    admin()->exec("DELETE FROM GeoRegions");
    admin()->exec("UPDATE ZakazExit SET isError = 0");
    connect();
    onHost([](TFormClear&, ListFrame&) { return int(QDialog::Accepted); });
    EXPECT_EQ(PickVIP(QString()), 0) << "OK on an empty list";
    EXPECT_EQ(hostsShown, 1) << "the VIP picker opens even when empty";
    EXPECT_EQ(PickGeoRegion(0, 0), 0);
    EXPECT_EQ(PickZakazExitType(0, true), 0);
    EXPECT_EQ(hostsShown, 1) << "these two answer 0 without a window";
    EXPECT_TRUE(ui_.messages.empty()) << "and without a message";
}

TEST_P(DialogsTest, TaxiServicePickerKeepsTheDisabledCurrentService) {
    admin()->exec("INSERT INTO LPSrc (UniKey, LPSrcName, isEnabled) VALUES (5, 'Закрытая служба', 0)");
    connect();
    std::vector<long long> listed;
    onHost([&](TFormClear&, ListFrame& frame) {
        listed = Keys(frame);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(PickTaxiService(5), 5) << "the current service is preselected";
    EXPECT_EQ(listed, (std::vector<long long>{5, 1}));
    EXPECT_EQ(PickTaxiService(0), 1);
    EXPECT_EQ(listed, (std::vector<long long>{1}));
}

TEST_P(DialogsTest, RateAndOrderSourcePickersLimitTheirLists) {
    admin()->exec("INSERT INTO LPSrc (UniKey, LPSrcName, isEnabled) VALUES (2, 'Вторая служба', 1)");
    admin()->exec("INSERT INTO LPSrcRateLink (LPSrc, Rate) VALUES (2, 3)");
    admin()->exec(
        "UPDATE Rates SET isEnabled = 1 WHERE UniKey = 3");  // the tariff picker lists current tariffs
    connect();
    std::vector<long long> listed;
    onHost([&](TFormClear&, ListFrame& frame) {
        listed = Keys(frame);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(PickRate(0, 2), 3);
    EXPECT_EQ(listed, (std::vector<long long>{3}));
    PickRate(0, 0);
    EXPECT_EQ(listed.size(), 3u);
    // Sources 1 and 2 belong to a taxi service; source 3 is switched off; source 4 is free.
    admin()->exec("UPDATE OrdersSrc SET isEnabled = 0 WHERE UniKey = 3");
    admin()->exec(
        "INSERT INTO OrdersSrc (UniKey, SrcName, ChannelName, isEnabled) VALUES (4, 'Таксофон', 'trunk4', "
        "1)");
    EXPECT_EQ(PickOrderSrc(), 4) << (ui_.messages.empty() ? std::string()
                                                          : ui_.messages.back().text.toStdString());
    EXPECT_EQ(listed, (std::vector<long long>{4}));
}

TEST_P(DialogsTest, PickersOfFinanceListsFillTheirRecords) {
    connect();
    std::vector<long long> listed;
    bool cancelOff = false;
    onHost([&](TFormClear& host, ListFrame& frame) {
        listed = Keys(frame);
        cancelOff = host.cancelDisabled;
        return int(QDialog::Accepted);
    });
    TFine fine;
    fine.FineKey = 77;
    fine.flag = true;
    PickFine(fine);
    EXPECT_EQ(listed.size(), 1u) << "only enabled fines attached to orders";
    EXPECT_TRUE(cancelOff);
    EXPECT_EQ(fine.FineName, QStringLiteral("Опоздание"));
    EXPECT_EQ(fine.Price, QStringLiteral("100"));
    EXPECT_EQ(fine.FineType, listed.front());
    EXPECT_EQ(fine.FineKey, 0) << "the other fields are cleared";
    EXPECT_FALSE(fine.flag);

    TAdditionalService service;
    PickAdditionalService(0, service);
    EXPECT_EQ(service.ServiceName, QStringLiteral("Детское кресло"));
    EXPECT_EQ(service.Price, db::Currency{1000000});
    EXPECT_GT(service.ServiceKey, 0);

    const std::int32_t own = PickLegalPerson(QString(), true, 0);
    EXPECT_EQ(listed.size(), 1u);
    const std::int32_t client = PickLegalPerson(QString(), false, 0);
    EXPECT_EQ(listed.size(), 3u) << "our organisation and the demo's two clients";
    EXPECT_NE(own, client);
    EXPECT_GT(PickContract(client), 0);
    EXPECT_EQ(listed.size(), 1u);
    onHost([&](TFormClear&, ListFrame& frame) {
        listed = Keys(frame);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(PickContract(own), 0) << "OK on an empty contract list";

    // Empty lists: a message for legal persons, silence for extra services.
    admin()->exec("DELETE FROM LegalPerson");
    admin()->exec("DELETE FROM OtherServices");
    hostsShown = 0;
    EXPECT_EQ(PickLegalPerson(QString(), false, 0), 0);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не найдено ни одной организации.")));
    service.ServiceKey = 5;
    PickAdditionalService(0, service);
    EXPECT_EQ(service.ServiceKey, 0);
    EXPECT_EQ(hostsShown, 0);
}

TEST_P(DialogsTest, CarPickerListsWorkingCarsAndKeepsTheGivenKeyUnlessOk) {
    connect();
    std::vector<long long> listed;
    long long current = 0;
    bool canCreate = false;
    QString caption;
    onHost([&](TFormClear& host, ListFrame& frame) {
        listed = Keys(frame);
        current = frame.currentKey();
        canCreate = frame.action(QStringLiteral("CarNew"))->isEnabled();
        caption = host.windowTitle();
        frame.locate(2);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(PickCar(db::Value(1), 0).asInt(), 2);
    std::vector<long long> working;
    const db::Recordset inService =
        admin()->query("SELECT UniKey FROM Cars WHERE isJunk = 0 ORDER BY UniKey");
    for (std::size_t r = 0; r < inService.recordCount(); ++r)
        working.push_back(inService.row(r).at(0).asInt());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, working) << "the written-off car is left out";
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 3), 0) << "the Volga";
    EXPECT_EQ(current, 1) << "the given car is preselected";
    EXPECT_TRUE(canCreate) << "the administrator may add a car from the picker";
    EXPECT_EQ(caption, QStringLiteral("Выберите транспортное средство из списка"));

    onHost([](TFormClear& host, ListFrame& frame) {
        frame.locate(2);
        host.show();
        host.close();
        return host.result();
    });
    EXPECT_EQ(PickCar(db::Value(1), 0).asInt(), 1) << "the close box keeps the given key";
    EXPECT_TRUE(PickCar(db::Value(), 0).isNull());

    // Mode 1 opens the new car's card at once; cancelling it keeps the given key and no car.
    hostsShown = 0;
    const long long cars = count("SELECT COUNT(*) AS n FROM Cars");
    EXPECT_EQ(PickCar(db::Value(1), 1).asInt(), 1);
    EXPECT_EQ(hostsShown, 0);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM Cars"), cars);
}

// The lists whose empty state answers 0 before any window opens, with or without a word.
TEST_P(DialogsTest, ExchangeCityAndCashTypePickersGiveTheirKeys) {
    connect();
    std::vector<long long> listed;
    int width = 0;
    long long current = 0;
    onHost([&](TFormClear& host, ListFrame& frame) {
        listed = Keys(frame);
        width = host.width();
        current = frame.currentKey();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(PickZembaCity(78), 78);
    EXPECT_EQ(current, 78);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(listed, (std::vector<long long>{77, 78, 69}));

    EXPECT_GT(PickCashInType(0), 0);
    EXPECT_EQ(listed.size(), 10u);  // the demo's kinds of operation
    EXPECT_EQ(width, 640);

    onHost([](TFormClear& host, ListFrame& frame) {
        frame.locate(77);
        host.show();
        host.close();
        return host.result();
    });
    EXPECT_EQ(PickZembaCity(78), 0) << "the close box";
    EXPECT_EQ(PickCashInType(0), 0) << "the close box";

    admin()->exec("DELETE FROM ZembaCity");
    admin()->exec("DELETE FROM CashInT");
    hostsShown = 0;
    EXPECT_EQ(PickCashInType(0), 0);
    EXPECT_TRUE(ui_.messages.empty()) << "no cash operation types: 0 without a word";
    EXPECT_EQ(PickZembaCity(0), 0);
    EXPECT_TRUE(
        ui_.saw(QStringLiteral("Не найдено ни одного города, проведите синхронизацию с сервером биржи.")));
    EXPECT_EQ(hostsShown, 0);
}

TEST_P(DialogsTest, SmsOfPhoneListsTheNumbersOrTheOrdersMessages) {
    db::SetClock([] { return db::DateTime::FromCivil(2026, 3, 10, 12, 0, 0); });
    auto a = admin();
    const char* insert = "INSERT INTO SMS (Phone, SmsText, DateCreate, DateUpdate) VALUES (?, ?, ?, ?)";
    const auto add = [&](const char* phone, const char* text, db::DateTime at) {
        a->exec(insert, {db::Value(phone), db::Value(text), db::Value(at), db::Value(at)});
        return a->query("SELECT MAX(UniKey) AS k FROM SMS")["k"].asInt();
    };
    const long long today =
        add("89001234567", "Машина подана", db::DateTime::FromCivil(2026, 3, 10, 9, 0, 0));
    const long long lastWeek = add("89001234567", "Спасибо", db::DateTime::FromCivil(2026, 3, 3, 9, 0, 0));
    const long long other =
        add("89007654321", "Другой номер", db::DateTime::FromCivil(2026, 3, 10, 10, 0, 0));
    const long long quoted = add("8900'1", "Кавычка", db::DateTime::FromCivil(2026, 3, 10, 11, 0, 0));
    a->exec("INSERT INTO SMSZakazLink (SMS, Zakaz, DateCreate) VALUES (?, 501, ?)",
            {db::Value(lastWeek), db::Value(db::DateTime::FromCivil(2026, 3, 3, 9, 0, 0))});
    connect();
    std::vector<long long> listed;
    QString caption;
    int width = 0;
    onHost([&](TFormClear& host, ListFrame& frame) {
        listed = Keys(frame);
        caption = host.windowTitle();
        width = host.width();
        frame.locate(listed.empty() ? 0 : listed.back());
        return int(QDialog::Accepted);
    });

    struct Case {
        const char* what;
        QString number;
        long long order;
        int seconds;
        std::vector<long long> listed;
    };
    const std::vector<Case> cases{
        {"the last day of a number", QStringLiteral(" 89001234567 "), 0, 86400, {today}},
        {"every message of a number, oldest first", QStringLiteral("89001234567"), 0, 0, {lastWeek, today}},
        {"an order's messages, whatever the number", QStringLiteral("89001234567"), 501, 0, {lastWeek}},
        {"a quote in the number is a character", QStringLiteral("8900'1"), 0, 0, {quoted}},
        {"a wildcard typed by the user stays one", QStringLiteral("8900%4321"), 0, 86400, {other}},
    };
    for (const Case& c : cases) {
        listed.clear();
        const std::int32_t chosen = ShowSMSOfPhone(c.number, true, 0, c.seconds, c.order);
        const std::vector<long long>& expected = c.listed;
        EXPECT_EQ(listed, expected) << c.what;
        EXPECT_EQ(chosen, expected.empty() ? 0 : expected.back()) << c.what;
        EXPECT_EQ(caption, QStringLiteral("Список SMS для номера ") + c.number.trimmed()) << c.what;
        EXPECT_EQ(width, 1000) << c.what;
    }

    hostsShown = 0;
    EXPECT_EQ(ShowSMSOfPhone(QStringLiteral("  "), true, 0, 86400), 0);
    EXPECT_EQ(hostsShown, 0) << "no number, no window";
    onHost([](TFormClear& host, ListFrame&) {
        host.show();
        host.close();
        return host.result();
    });
    EXPECT_EQ(ShowSMSOfPhone(QStringLiteral("89001234567"), true, 0, 0), 0) << "the close box";
}

TEST_P(DialogsTest, DriverCardLogShowsTheHistoryAndAnswersZero) {
    connect();
    db::Call write("P_DriverCardLog");
    write.set("@R", proc::P_DriverCardLog::Add)
        .set("@Driver", 2)
        .set("@UpdateUser", 1)
        .set("@Comment", db::Value("Позывной"));
    admin()->execute(write);

    std::vector<std::string> comments;
    QString caption, who, counted;
    int width = 0;
    onHost([&](TFormClear& host, ListFrame& frame) {
        caption = host.windowTitle();
        width = host.width();
        counted =
            frame.StatusBar && frame.StatusBar->isVisibleTo(&host) ? frame.StatusBar->text() : QString();
        comments.clear();
        const db::Recordset& rs = frame.model->recordset();
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            comments.push_back(rs.row(r).at(static_cast<std::size_t>(rs.columnIndex("Comment"))).asText());
        who = QString::fromStdString(frame.currentValue("FIO").asText());
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(ShowDriverCardLog(1), 0) << "OK on a row still answers 0";
    EXPECT_EQ(comments, (std::vector<std::string>{"Автомобиль", "Телефон"})) << "newest first";
    EXPECT_EQ(counted, QStringLiteral("Записей: 2"));
    EXPECT_EQ(caption, QStringLiteral("История изменения карточки водителя"));
    EXPECT_EQ(width, 1024);
    ShowDriverCardLog(2);
    EXPECT_EQ(comments, (std::vector<std::string>{"Позывной"}));
    EXPECT_EQ(counted, QStringLiteral("Записей: 1")) << "counted anew each time the list opens";
    EXPECT_FALSE(who.isEmpty()) << "the user who changed the card";

    hostsShown = 0;
    EXPECT_EQ(ShowDriverCardLog(3), 0);
    EXPECT_EQ(hostsShown, 0);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не найдено ни одной записи.")));
}

// ---- grid layouts ----

TEST_P(DialogsTest, LayoutsKeepTheDesignWithoutRowsAndHideByTheUsersRow) {
    connect();
    ListFrame* rates = NewPickFrame(PickList::Rates, nullptr);
    std::unique_ptr<ListFrame> own(rates);
    rates->loadGridLayout();
    EXPECT_EQ(Fields(*rates), (std::vector<std::string>{"RateName", "isEnabled"})) << "no stored layout";

    TFrameOrderSrc sources;
    sources.InitFrame(0);
    EXPECT_EQ(Fields(sources),
              (std::vector<std::string>{"IsEnabled", "ChannelName", "SrcName", "TaxiName", "UniKey"}))
        << "the stored defaults, in their order, the key among them";
    EXPECT_TRUE(bool(sources.model->columns()[0].picture)) << "the frame still draws its flag as its picture";

    const long long channel = admin()
                                  ->query(
                                      "SELECT UniKey FROM GridPatterns WHERE FormName = 'FrameOrderSrc' AND "
                                      "FieldName = 'ChannelName'")["UniKey"]
                                  .asInt();
    admin()->exec(
        "INSERT INTO GridPatternsUser (GridPattern, UserKey, DisplayName, Color, Alignment, Width, "
        "ButtonColor, Pos, "
        "IsVisible, ButtonAlignment, DatePattern) VALUES (?, 1, 'Канал', 255, 1, 80, 0, 1, 0, 0, NULL)",
        {db::Value(channel)});
    admin()->exec(
        "INSERT INTO GridPatternsUser (GridPattern, UserKey, DisplayName, Color, Alignment, Width, "
        "ButtonColor, Pos, "
        "IsVisible, ButtonAlignment, DatePattern) SELECT UniKey, 1, 'Ключ', 65280, 0, 50, 0, 9, 1, 1, "
        "'dd.mm.yyyy' "
        "FROM GridPatterns WHERE FormName = 'FrameOrderSrc' AND FieldName = 'UniKey'");
    sources.loadGridLayout();
    EXPECT_EQ(Fields(sources), (std::vector<std::string>{"IsEnabled", "SrcName", "TaxiName", "UniKey"}));
    ASSERT_NE(sources.action(QStringLiteral("GridSetup")), nullptr);
    const GridColumn& key = sources.model->columns().back();
    EXPECT_EQ(key.title, QStringLiteral("Ключ"));
    EXPECT_EQ(key.width, 50);
    EXPECT_EQ(key.color.value<QColor>(), QColor(0, 255, 0));
    EXPECT_EQ(key.align & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    ASSERT_EQ(sources.datePatterns.size(), 5u) << "one entry per stored row";
    EXPECT_EQ(sources.datePatterns[3].FieldName, QStringLiteral("UNIKEY"));
    EXPECT_EQ(sources.datePatterns[3].Alignment, 2);
    EXPECT_EQ(sources.datePatterns[3].DatePattern, QStringLiteral("dd.mm.yyyy"));
    EXPECT_TRUE(sources.datePatterns[4].FieldName.isEmpty()) << "entries past the shown columns stay empty";
    // Another user still sees the defaults.
    Session().user.CurrentUserUniKey = 2;
    sources.loadGridLayout();
    EXPECT_EQ(Fields(sources),
              (std::vector<std::string>{"IsEnabled", "ChannelName", "SrcName", "TaxiName", "UniKey"}));
}

TEST_P(DialogsTest, LayoutEditorWritesWholeColumnsAndCancelWritesNothing) {
    connect();
    auto userRows = [&] { return count("SELECT COUNT(*) AS n FROM GridPatternsUser"); };
    auto select = [](TFormGridPatterns& f, const char* field) {
        for (int i = 0; i < f.Columns->topLevelItemCount(); ++i)
            if (f.Columns->topLevelItem(i)->text(1) == QLatin1String(field))
                f.Columns->setCurrentItem(f.Columns->topLevelItem(i));
    };
    {
        TFormGridPatterns f;
        f.Prepare(QStringLiteral("FrameOrderSrc"), QStringLiteral("Источники"), db::Recordset());
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Форма: Источники"));
        EXPECT_EQ(f.Columns->topLevelItemCount(), 5);
        EXPECT_FALSE(f.OK->isEnabled());
        EXPECT_FALSE(f.New->isVisible() || f.New->isEnabled()) << "columns are added only in developer mode";
        select(f, "SrcName");
        f.Width->setValue(300);
        EXPECT_TRUE(f.OK->isEnabled());
        f.reject();
    }
    EXPECT_EQ(userRows(), 0) << "Cancel writes nothing";
    {
        TFormGridPatterns f;
        f.Prepare(QStringLiteral("FrameOrderSrc"), QStringLiteral("Источники"), db::Recordset());
        select(f, "SrcName");
        f.Width->setValue(300);
        f.okClicked();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    // The column showed the defaults: every value of it is written, not only the width.
    db::Recordset row = admin()->query(
        "SELECT U.* FROM GridPatternsUser U JOIN GridPatterns G ON G.UniKey = U.GridPattern WHERE "
        "G.FieldName = 'SrcName'");
    ASSERT_EQ(row.recordCount(), 1u);
    EXPECT_EQ(row["Width"].asInt(), 300);
    EXPECT_EQ(row["DisplayName"].asText(), "Наименование источника");
    EXPECT_EQ(row["Alignment"].asInt(), 2);
    EXPECT_EQ(row["Pos"].asInt(), 2);
    EXPECT_TRUE(row["IsVisible"].asBool());
    EXPECT_EQ(row["UserKey"].asInt(), 1);
    EXPECT_EQ(userRows(), 1) << "untouched columns are not written";

    // Restore drops the user's values.
    ui_.answer = [](const QString&, const QString& text) {
        return text == QStringLiteral("Востановить настройки по умолчанию?") ? int(Ui::Yes) : int(Ui::No);
    };
    TFormGridPatterns f;
    f.Prepare(QStringLiteral("FrameOrderSrc"), QStringLiteral("Источники"), db::Recordset());
    select(f, "SrcName");
    EXPECT_EQ(f.Width->value(), 300);
    f.restoreDefaults();
    EXPECT_EQ(userRows(), 0);
    select(f, "SrcName");
    EXPECT_EQ(f.Width->value(), 220);
    EXPECT_FALSE(f.OK->isEnabled());
}

TEST_P(DialogsTest, FrameRebuildsItsGridAfterTheEditorsOkOnly) {
    connect();
    TFrameOrderSrc sources;
    sources.InitFrame(0);
    auto hideChannel = [](QDialog& d, int result) {
        auto* f = qobject_cast<TFormGridPatterns*>(&d);
        if (!f)
            return int(QDialog::Rejected);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Форма: Источники поступления заказов"));
        f->Columns->setCurrentItem(f->Columns->topLevelItem(1));
        f->Visible->setChecked(false);
        if (result == QDialog::Accepted)
            f->okClicked();
        return result;
    };
    ui_.dialog = [&](QDialog& d) { return hideChannel(d, QDialog::Rejected); };
    sources.action(QStringLiteral("GridSetup"))->trigger();
    EXPECT_EQ(Fields(sources).size(), 5u) << "Cancel leaves the grid";
    ui_.dialog = [&](QDialog& d) { return hideChannel(d, QDialog::Accepted); };
    sources.action(QStringLiteral("GridSetup"))->trigger();
    EXPECT_EQ(Fields(sources), (std::vector<std::string>{"IsEnabled", "SrcName", "TaxiName", "UniKey"}));
}

TEST_P(DialogsTest, DeveloperAddsAndDropsColumnsAndMovesThem) {
    connect();
    Session().developerMode = true;
    const long long columnsBefore = count("SELECT COUNT(*) AS n FROM GridPatterns");
    db::Recordset fields({"UniKey", "SrcName", "ChannelName", "TaxiName", "IsEnabled", "LPSrc"});
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    ui_.dialog = [](QDialog& d) {
        auto* pick = qobject_cast<TFormSelectList*>(&d);
        if (!pick)
            return int(QDialog::Rejected);
        EXPECT_EQ(pick->List->count(), 1) << "only the fields without a column";
        return int(QDialog::Accepted);
    };
    {
        TFormGridPatterns f;
        f.Prepare(QStringLiteral("FrameOrderSrc"), QStringLiteral("Источники"), fields);
        f.newColumn();
        EXPECT_EQ(f.Columns->currentItem()->text(1), QStringLiteral("LPSrc"));
        f.deleteColumn();  // added in this dialog: dropped without a trace
        f.okClicked();
    }
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM GridPatterns"), columnsBefore);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM GridPatternsUser"), 0);

    {
        TFormGridPatterns f;
        f.Prepare(QStringLiteral("FrameOrderSrc"), QStringLiteral("Источники"), fields);
        f.newColumn();
        f.Columns->setCurrentItem(f.Columns->topLevelItem(1));  // ChannelName
        f.move(true);
        EXPECT_EQ(f.Columns->topLevelItem(0)->text(1), QStringLiteral("ChannelName"));
        f.okClicked();
    }
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM GridPatterns WHERE FieldName = 'LPSrc'"), 1);
    TFrameOrderSrc sources;
    sources.InitFrame(0);
    EXPECT_EQ(Fields(sources), (std::vector<std::string>{"ChannelName", "IsEnabled", "SrcName", "TaxiName",
                                                         "UniKey", "LPSrc"}));
}

// ---- filter builder ----

class FilterBuilder : public ::testing::Test {
  protected:
    void SetUp() override {
        f.addColumn({QStringLiteral("Сумма"), QStringLiteral("SUMMA"), 6, false});
        f.addColumn({QStringLiteral("Комментарий"), QStringLiteral("COMMENT"), 1, false});
        f.addColumn({QStringLiteral("Дата"), QStringLiteral("DATEOF"), 9, false});
        f.addColumn({QStringLiteral("Вид"), QStringLiteral("TYPEOF"), 3, true});
        f.addValue({QStringLiteral("typeof"), 4, QStringLiteral("Наличные")});
        f.addValue({QStringLiteral("TYPEOF"), 7, QStringLiteral("Карта")});
        f.LoadFilter(QString(), QStringLiteral("MSSQL"));
    }
    void condition(int column, int op, const QString& value) {
        f.NewCondition();
        f.chooseColumn(column);
        f.chooseOperation(op);
        if (!f.ValueList->isHidden())
            f.chooseValue(value);
        else
            f.setValueText(value);
    }
    TFormFilter f;
};

TEST_F(FilterBuilder, ConditionsJoinByAndUnlessAnOrStandsBetween) {
    EXPECT_FALSE(f.Condition->isEnabled()) << "an empty filter";
    f.AddOr();  // before the first condition: adds nothing
    condition(0, 1, QStringLiteral("100"));
    f.AddOr();
    condition(1, 5, QStringLiteral("abc"));
    EXPECT_EQ(f.BuildWhere(), QStringLiteral(" SUMMA>100 OR COMMENT LIKE '%abc%'"));
    EXPECT_EQ(f.ListFilter->item(2)->text(), QStringLiteral("ИЛИ"));
    EXPECT_EQ(f.ListFilter->item(3)->text(), QStringLiteral("\"Комментарий\" содержит \"abc\""));
    f.AddOr();  // after the last: adds nothing
    EXPECT_EQ(f.BuildWhere(), QStringLiteral(" SUMMA>100 OR COMMENT LIKE '%abc%'"));

    // The kept document brings the same filter back.
    TFormFilter again;
    again.addColumn({QStringLiteral("Сумма"), QStringLiteral("SUMMA"), 6, false});
    again.addColumn({QStringLiteral("Комментарий"), QStringLiteral("COMMENT"), 1, false});
    again.LoadFilter(f.xmlText(), QStringLiteral("MSSQL"));
    EXPECT_EQ(again.ListFilter->count(), 5);
    EXPECT_TRUE(again.Condition->isEnabled());
    EXPECT_EQ(again.BuildWhere(), QStringLiteral(" SUMMA>100 OR COMMENT LIKE '%abc%'"));
    EXPECT_TRUE(f.xmlText().contains(QStringLiteral("encoding=\"windows-1251\"")));

    // An unreadable text starts an empty filter.
    again.LoadFilter(QStringLiteral("<FilterItems><oops"), QString());
    EXPECT_EQ(again.ListFilter->count(), 0);
    EXPECT_EQ(again.BuildWhere(), QString());
}

TEST_F(FilterBuilder, AnIncompleteConditionAfterOrClearsTheOr) {
    condition(0, 0, QStringLiteral("1"));
    f.AddOr();
    f.NewCondition();
    f.chooseColumn(1);  // a column, but no operation and no value
    condition(0, 2, QStringLiteral("5"));
    EXPECT_EQ(f.BuildWhere(), QStringLiteral(" SUMMA=1 AND SUMMA<5"));
}

TEST_F(FilterBuilder, ValuesGoInOnlyInTheFormOfTheirColumn) {
    struct Case {
        int column, op;
        const char* value;
        const char* sql;
    } cases[] = {
        {1, 0, "O'Brien", " COMMENT='O''Brien'"},
        {1, 5, "it's", " COMMENT LIKE '%it''s%'"},
        {0, 0, "1 OR 1=1", ""},  // not a number: left out
        {0, 3, "12,5", " SUMMA>=12.5"},
        {0, 5, "100", " CAST(SUMMA AS VARCHAR(64)) LIKE '100'"},
        {2, 0, "29.02.2024", " DATEOF='2024-02-29 00:00:00'"},
        {2, 0, "31.02.2024", ""},  // no such date
        {2, 5, "01.03.2026", " (DATEOF>='2026-03-01 00:00:00' AND DATEOF<'2026-03-02 00:00:00')"},
        {3, 0, "Карта", " TYPEOF=7"},
        {3, 0, "карта", " TYPEOF=7"},
        {3, 0, "Чек", " TYPEOF=0"},  // no such entry: key 0
    };
    for (const Case& c : cases) {
        f.ClearAll();
        condition(c.column, c.op, QString::fromUtf8(c.value));
        EXPECT_EQ(f.BuildWhere(), QString::fromUtf8(c.sql)) << c.value;
    }
    // A column the caller did not offer never reaches the SQL, whatever the document says.
    f.LoadFilter(
        QStringLiteral("<?xml version=\"1.0\"?><FilterItems><FilterItem isOR=\"0\" DisplayString=\"x\" "
                       "ColName=\"1=1; DROP TABLE X; --\" ColDisplayName=\"x\" ColType=\"3\" Uslov=\"0\" "
                       "DisplayUslov=\"равно\" Value=\"1\" DisplayValue=\"\"/></FilterItems>"),
        QString());
    EXPECT_EQ(f.BuildWhere(), QString());
}

TEST_F(FilterBuilder, LinesStandForTheFirstItemOfTheirText) {
    f.NewCondition();
    f.NewCondition();  // two lines reading ""
    f.ListFilter->setCurrentRow(1);
    f.chooseColumn(0);  // edits the first item, which the first line stands for
    f.ListFilter->setCurrentRow(1);
    f.DeleteItem();
    EXPECT_EQ(f.ListFilter->count(), 1);
    f.ClearAll();
    EXPECT_EQ(f.ListFilter->count(), 0);
    EXPECT_FALSE(f.Condition->isEnabled());
}

TEST_P(DialogsTest, FilterOfAListKeepsItsRowsCorrectWithHostileValues) {
    admin()->exec(
        "INSERT INTO OrdersSrc (UniKey, SrcName, ChannelName, isEnabled) VALUES (9, 'Кафе O''Brien', 'x', "
        "1)");
    connect();
    TFrameOrderSrc sources;
    sources.filterColumns = {{QStringLiteral("Наименование"), QStringLiteral("SrcName"), 1, false},
                             {QStringLiteral("Ключ"), QStringLiteral("OS.UniKey"), 3, false}};
    sources.InitFrame(0);
    ui_.dialog = [](QDialog& d) {
        auto* f = qobject_cast<TFormFilter*>(&d);
        if (!f)
            return int(QDialog::Rejected);
        f->NewCondition();
        f->chooseColumn(0);
        f->chooseOperation(5);
        f->setValueText(QStringLiteral("O'Brien"));
        f->NewCondition();
        f->chooseColumn(1);
        f->chooseOperation(0);
        f->setValueText(QStringLiteral("1 OR 1=1"));
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(sources.runFilter());
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().text.toStdString();
    EXPECT_EQ(Keys(sources), (std::vector<long long>{9}));
    EXPECT_FALSE(sources.filterXml.isEmpty());
    // The kept document comes back the next time; "Выход" changes nothing.
    ui_.dialog = [](QDialog& d) {
        auto* f = qobject_cast<TFormFilter*>(&d);
        EXPECT_TRUE(f && f->ListFilter->count() == 2);
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(sources.runFilter());
    EXPECT_EQ(Keys(sources), (std::vector<long long>{9}));
}

// ---- small dialogs ----

TEST_P(DialogsTest, PeriodDialogMonthsQuartersAndAPeriodNeedingBothDates) {
    db::SetClock([] { return db::DateTime::FromCivil(2024, 7, 15, 10, 0, 0); });
    TFormSelectDate d;
    EXPECT_TRUE(d.ByYear->isChecked());
    EXPECT_EQ(d.Year->value(), 2024);
    d.ByMonth->setChecked(true);
    d.Month->setCurrentIndex(1);
    d.done(QDialog::Accepted);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.dateFrom, QDate(2024, 2, 1));
    EXPECT_EQ(d.dateTo, QDate(2024, 2, 29));
    EXPECT_EQ(d.periodText, QStringLiteral("февраль 2024г"));

    d.Quarter[2]->setChecked(true);
    d.done(QDialog::Accepted);
    EXPECT_EQ(d.dateFrom, QDate(2024, 7, 1));
    EXPECT_EQ(d.dateTo, QDate(2024, 9, 30));
    EXPECT_EQ(d.periodText, QStringLiteral("3 квартал 2024г"));

    d.setResult(QDialog::Rejected);
    d.ByPeriod->setChecked(true);
    // Period dates the user has not set show blank.
    SetDate(d.DateFrom, db::Value());
    SetDate(d.DateTo, db::Value());
    d.DateFrom->setDate(QDate(2024, 5, 1));
    d.done(QDialog::Accepted);
    EXPECT_EQ(d.result(), QDialog::Rejected) << "the dialog stays open";
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, QStringLiteral("Не введены даты периода!"));
    d.DateTo->setDate(QDate(2024, 5, 31));
    d.done(QDialog::Accepted);
    EXPECT_EQ(d.periodText, QStringLiteral("с 01.05.2024 по 31.05.2024"));
}

TEST_P(DialogsTest, TextDialogsRefuseAnEmptyText) {
    TFormSelectString s;
    s.done(QDialog::Accepted);
    EXPECT_EQ(s.result(), QDialog::Rejected);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не введен текст сообщения!")));
    TFormSelectPlainText t;
    t.SetOptions(false, false, true);
    t.done(QDialog::Accepted);
    EXPECT_EQ(t.result(), QDialog::Accepted) << "an empty text allowed";
    TFormDateTimeSelect r;
    SetDate(r.DateEdit, db::Value());
    r.done(QDialog::Accepted);
    EXPECT_EQ(r.result(), QDialog::Rejected);
}

TEST_P(DialogsTest, ErrorReportPostsItsFourFieldsInOrder) {
    dorvik::test::StubHttpServer server([](const std::string&) {
        return dorvik::test::StubReply{200, "ok"};
    });
    Local().ErrorReportURL =
        QString::fromStdString(server.BaseUrl()) + QStringLiteral("/error_report_dorvik.php");
    TFormSelectPlainText t;
    t.packageVersion = QStringLiteral("1.2.3");
    t.orgInfo = QStringLiteral("ООО Такси 7707083893 ул. Ленина, 5 & Co");
    t.Memo->setPlainText(QStringLiteral("#0 main\n#1 crash=here"));
    t.SendClick();
    ASSERT_EQ(server.Requests().size(), 1u);
    const dorvik::test::StubRequest r = server.Requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/error_report_dorvik.php");
    EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
    const QStringList fields = QString::fromStdString(r.body).split(QLatin1Char('&'));
    ASSERT_EQ(fields.size(), 4);
    const QStringList names{QStringLiteral("package_version"), QStringLiteral("package_name"),
                            QStringLiteral("org_info"), QStringLiteral("stacktrace")};
    const QStringList values{t.packageVersion, QStringLiteral("dorvik"), t.orgInfo, t.Memo->toPlainText()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fields[i].section(QLatin1Char('='), 0, 0), names[i]);
        EXPECT_EQ(QUrl::fromPercentEncoding(fields[i].section(QLatin1Char('='), 1).toUtf8()), values[i]);
    }
    EXPECT_TRUE(ui_.messages.size() == 1) << "only the question";

    // No address: nothing is posted, and the user hears why.
    Local().ErrorReportURL.clear();
    t.SendClick();
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Отчет об ошибке не отправлен")));
    // A refusing server is a failure, not a success.
    dorvik::test::StubHttpServer refusing([](const std::string&) {
        return dorvik::test::StubReply{500, ""};
    });
    Local().ErrorReportURL =
        QString::fromStdString(refusing.BaseUrl()) + QStringLiteral("/error_report_dorvik.php");
    t.SendClick();
    EXPECT_EQ(ui_.count(QStringLiteral("Отчет об ошибке не отправлен")), 2);
    // Answering No sends nothing.
    ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
    t.SendClick();
    EXPECT_EQ(refusing.Requests().size(), 1u);
}

// ---- arrival times, order sources, module types ----

TEST_P(DialogsTest, ArrivalTimesPickedWithoutEditingAndEditedInOrder) {
    connect();
    {
        TFrameTimeToClient picker;
        picker.InitFrame(true);
        for (const char* name : {"New", "Delete", "Up", "Down"})
            EXPECT_FALSE(picker.action(QString::fromLatin1(name))->isVisible()) << name;
    }
    onHost([](TFormClear&, ListFrame& frame) {
        frame.locate(frame.model->recordset()
                         .row(2)
                         .at(static_cast<std::size_t>(frame.model->recordset().columnIndex("UniKey")))
                         .asInt());
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(PickTimeToClient(), 15);

    TFrameTimeToClient list;
    list.InitFrame(false);
    EXPECT_TRUE(list.action(QStringLiteral("New"))->isVisible());
    double preset = 0;
    ui_.dialog = [&](QDialog& d) {
        auto* num = qobject_cast<TFormSelectNum*>(&d);
        if (!num)
            return int(QDialog::Rejected);
        preset = num->Num->value();
        num->Num->setValue(25);
        return int(QDialog::Accepted);
    };
    list.New();
    EXPECT_EQ(preset, 5);
    auto minutes = [&] {
        std::vector<int> out;
        db::Recordset rs = admin()->query("SELECT TimeToClient FROM TimeToClient ORDER BY Pos");
        for (rs.first(); !rs.eof(); rs.next()) out.push_back(rs["TimeToClient"].asInt32());
        return out;
    };
    EXPECT_EQ(minutes(), (std::vector<int>{5, 10, 15, 20, 30, 25}));
    list.locate(list.model->recordset().row(5).at(0).asInt());
    list.Move(true);
    EXPECT_EQ(minutes(), (std::vector<int>{5, 10, 15, 20, 25, 30}));
    list.locate(list.model->recordset().row(0).at(0).asInt());
    list.Move(true);  // the first stays first
    EXPECT_EQ(minutes().front(), 5);
    list.Delete();
    EXPECT_EQ(minutes(), (std::vector<int>{10, 15, 20, 25, 30}));
}

TEST_P(DialogsTest, OrderSourcesInUseStayWithTheDatabasesReason) {
    connect();
    TFrameOrderSrc list;
    list.InitFrame(1);
    EXPECT_TRUE(list.action(QStringLiteral("New"))->isEnabled());
    ASSERT_EQ(list.currentKey(), 1);
    list.Delete();
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[0].caption, QStringLiteral("ДОРВИК: источник заказов"));
    EXPECT_EQ(ui_.messages[1].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(ui_.messages[1].text.contains(QStringLiteral("службе такси")));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM OrdersSrc WHERE UniKey = 1"), 1);

    // The application's source belongs to no service yet.
    list.locate(3);
    list.Delete();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM OrdersSrc WHERE UniKey = 3"), 0);
    EXPECT_EQ(Keys(list).size(), 2u);

    // A card without a name cannot be saved; a new source is selected and known at once.
    bool refused = false;
    ui_.dialog = [&](QDialog& d) {
        auto* card = qobject_cast<TFormAddOrderSrc*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        EXPECT_TRUE(card->isEnabled->isChecked()) << "a new source is in use";
        EXPECT_FALSE(card->SelectChannel->isEnabled());
        card->done(QDialog::Accepted);
        refused = card->result() != QDialog::Accepted;
        card->SrcName->setText(QStringLiteral("Оператор 2"));
        card->ChannelName->setText(QStringLiteral("trunk2"));
        return int(QDialog::Accepted);
    };
    list.New();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(ui_.saw(QStringLiteral("не введено наименование")));
    EXPECT_EQ(list.currentValue("ChannelName").asText(), "trunk2");
    EXPECT_EQ(FindOrderSrcByChannel(QStringLiteral("trunk2")), list.currentKey())
        << (ui_.messages.empty() ? std::string() : ui_.messages.back().text.toStdString());
}

TEST_P(DialogsTest, ModuleTypeTakesItsDefaultExitType) {
    connect();
    TFrameOrderModuleType list;
    list.InitFrame();
    ASSERT_EQ(Keys(list).size(), 5u) << "telephone, SMS, site, a driver's own order, exchange";
    list.locate(4);
    ui_.dialog = [](QDialog& d) {
        auto* card = qobject_cast<TFormAddOrderModuleType*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        EXPECT_EQ(card->TypeName->text(), QStringLiteral("С бордюра"));
        EXPECT_EQ(card->ExitType->currentIndex(), 0) << "none yet";
        card->ExitType->setCurrentIndex(card->ExitType->findText(QStringLiteral("Ложный вызов")));
        return int(QDialog::Accepted);
    };
    list.Update();
    EXPECT_EQ(list.currentValue("ZakazExitName").asText(), "Ложный вызов");
    TFrameOrderModuleType picker;
    picker.InitFrame(true);
    EXPECT_FALSE(picker.action(QStringLiteral("Update"))->isEnabled());
}

TEST_P(DialogsTest, AdministratorOpensTheOrderListsFromTheTree) {
    writeProgramFiles();
    writeRegistry(QStringLiteral("AuthType=0\n"));
    loginAs(QStringLiteral("admin"), QStringLiteral("admin"));
    TMainForm main(dir_->path());
    ASSERT_TRUE(main.FormCreate({QStringLiteral("/Develop")}));
    EXPECT_TRUE(Session().developerMode) << "the layout editor knows developer mode";
    QStringList references;
    for (int i = 0; i < main.TV->topLevelItemCount(); ++i) {
        QTreeWidgetItem* n = main.TV->topLevelItem(i);
        if (n->text(0) != QStringLiteral("Справочники"))
            continue;
        for (int j = 0; j < n->childCount(); ++j) references << n->child(j)->text(0);
    }
    for (const char* entry : {"Источники заказов", "Время до клиента", "Типы источников"})
        EXPECT_TRUE(references.contains(QString::fromUtf8(entry))) << entry;
    ASSERT_TRUE(main.runAction(QStringLiteral("OrderSrc")));
    auto* sources = qobject_cast<TFrameOrderSrc*>(main.workFrame);
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(Keys(*sources).size(), 3u);
    ASSERT_TRUE(main.runAction(QStringLiteral("TimeToClient")));
    EXPECT_NE(qobject_cast<TFrameTimeToClient*>(main.workFrame), nullptr);
    EXPECT_EQ(main.Panel2->findChildren<TFrameOrderSrc*>().size(), 0) << "the previous screen is gone";
    ASSERT_TRUE(main.runAction(QStringLiteral("OrderModuleType")));
    EXPECT_TRUE(main.findChild<TFrameOrderModuleType*>()->action(QStringLiteral("Update"))->isEnabled());
    main.FormClose();
}

INSTANTIATE_TEST_SUITE_P(Backends, DialogsTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& i) { return dorvik::test::BackendName(i.param); });

}  // namespace
}  // namespace dorvik::desktop::test
