// The screens of cars, car dictionaries, photo review, ratings and reviews against the
// demo database on both backends; photos come from a stub photo server on loopback.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "database/procedures/codes/P_CarRequirements.h"
#include "database/testsupport/stub_http_server.h"
#include "desktop/cars/car_dictionaries.h"
#include "desktop/cars/cars.h"
#include "desktop/cars/offers.h"
#include "desktop/cars/photos.h"
#include "desktop/cars/ratings.h"
#include "desktop/cars/reviews.h"
#include "desktop/core/base/k_map.h"
#include "desktop/core/data/image_lists.h"
#include "desktop/core/data/references.h"
#include "desktop/core/data/requirement_record.h"
#include "desktop/core/data/session.h"
#include "desktop/core/dialogs/frame_host.h"
#include "desktop/core/dialogs/small_dialogs.h"
#include "desktop/core/settings/server_settings.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

class CarsTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connectAs(1, 1);
        Session().user.isAdmin = true;
        Session().user.FIO = QStringLiteral("Иванов Иван Иванович");
        Refs().LoadReferenceData();
        Session().LoadUserRights();
    }
    void TearDown() override {
        db::SetClock(nullptr);
        DesktopTest::TearDown();
    }
    long long num(const std::string& sql) { return admin()->query(sql)["n"].asInt(); }
    db::Recordset rows(const std::string& sql) { return admin()->query(sql); }
    // Answers every dialog of one type with the handler; others are cancelled.
    template <class D>
    void onDialog(std::function<int(D&)> act) {
        ui_.dialog = [act](QDialog& d) {
            auto* typed = qobject_cast<D*>(&d);
            return typed ? act(*typed) : int(QDialog::Rejected);
        };
    }
};

// ---- cars list ----

TEST(CarQuickSearch, NumbersAreCallSignsTextsAreQuotedAndNegativesAddNothing) {
    const struct {
        const char* typed;
        const char* condition;
    } cases[] = {
        {"12", " AND CC.TaxiNum=12"},
        {" 12 ", " AND CC.TaxiNum=12"},
        {"0", " AND (CC.GOV_NUMBER LIKE '%0%' OR ZT.ZAKAZ_TYPE LIKE '%0%')"},
        {"-5", ""},
        {"   ", ""},
        {"Киа", " AND (CC.GOV_NUMBER LIKE '%Киа%' OR ZT.ZAKAZ_TYPE LIKE '%Киа%')"},
        {"О'Нил", " AND (CC.GOV_NUMBER LIKE '%О''Нил%' OR ZT.ZAKAZ_TYPE LIKE '%О''Нил%')"},
        {"x' OR '1'='1",
         " AND (CC.GOV_NUMBER LIKE '%x'' OR ''1''=''1%' OR ZT.ZAKAZ_TYPE LIKE '%x'' OR ''1''=''1%')"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CarQuickSearchCondition(QString::fromUtf8(c.typed)), QString::fromUtf8(c.condition))
            << c.typed;
}

TEST_P(CarsTest, ListSearchesWorkingCarsAndSortsByTitleClicks) {
    TFrameCars f;
    f.InitFrame(0, 0);
    auto keys = [&] {
        std::vector<long long> k;
        const db::Recordset& rs = f.model->recordset();
        for (std::size_t r = 0; r < rs.recordCount(); ++r) k.push_back(rs.row(r).at(0).asInt());
        return k;
    };
    auto signs = [&] {
        std::vector<long long> k;
        for (int r = 0; r < static_cast<int>(f.model->recordset().recordCount()); ++r)
            k.push_back(f.valueAt(r, "TaxiNum").asInt());
        return k;
    };
    // The office's cars: one of each working driver under his call sign, the dismissed
    // driver's, the spare Octavia and minibus with none, and the written-off Volga.
    const long long working = num("SELECT COUNT(*) AS n FROM Cars WHERE isJunk = 0");
    ASSERT_GE(working, 5);
    std::vector<long long> bySign;
    const db::Recordset all = rows("SELECT TaxiNum FROM Cars WHERE isJunk = 0 ORDER BY TaxiNum");
    for (std::size_t r = 0; r < all.recordCount(); ++r) bySign.push_back(all.row(r).at(0).asInt());
    EXPECT_EQ(signs(), bySign) << "working cars by default call sign";
    EXPECT_EQ(keys().size(), static_cast<std::size_t>(working));
    f.FindEdit->setText(QStringLiteral("105"));
    EXPECT_EQ(keys(), (std::vector<long long>{num("SELECT Car AS n FROM DRIVERS WHERE JLogin = 'smirnov'")}));
    f.FindEdit->setText(QStringLiteral("Рио"));
    EXPECT_EQ(keys(), (std::vector<long long>{2}));
    f.FindEdit->setText(QStringLiteral("Минивэн"));
    EXPECT_EQ(keys(), (std::vector<long long>{5})) << "transport type names are searched too";
    f.FindEdit->setText(QStringLiteral("О'Нил"));
    EXPECT_TRUE(f.model->recordset().empty()) << "a quote is text, not SQL";
    EXPECT_FALSE(ui_.saw(QStringLiteral("Ошибка")));
    f.FindEdit->setText(QStringLiteral("-3"));
    EXPECT_EQ(keys().size(), static_cast<std::size_t>(working));
    f.Working->trigger();
    EXPECT_EQ(f.Working->text(), QStringLiteral("Все"));
    EXPECT_EQ(keys().size(), static_cast<std::size_t>(working + 1)) << "the written-off car too";

    // Title clicks: ascending, descending, back to the call-sign order.
    f.titleClicked(2);  // GOV_NUMBER
    EXPECT_EQ(keys().front(), 3) << "Волга first";
    f.titleClicked(2);
    EXPECT_EQ(keys().front(), 4) << "Шкода first";
    f.titleClicked(2);
    bySign.insert(bySign.begin(), 0);  // the Volga, without a call sign
    EXPECT_EQ(signs(), bySign);
}

TEST(CarRequirementSave, CallFollowsTickLinkAndRange) {
    const struct {
        bool ticked, has, range;
        int code;
    } cases[] = {
        {true, false, false, proc::P_CarRequirements::GiveToCar},
        {true, false, true, proc::P_CarRequirements::GiveToCar},
        {true, true, true, proc::P_CarRequirements::SaveCarValue},
        {true, true, false, 0},
        {false, true, false, proc::P_CarRequirements::TakeFromCar},
        {false, true, true, proc::P_CarRequirements::TakeFromCar},
        {false, false, true, 0},
    };
    for (const auto& c : cases) {
        TCarRequirement r;
        r.isSelected = c.ticked;
        r.CarKey = c.has ? 9 : 0;
        r.isRangeValue = c.range;
        EXPECT_EQ(RequirementSaveCode(r), c.code) << c.ticked << c.has << c.range;
    }
}

TEST_P(CarsTest, CardSavesFieldsAndRequirements) {
    TFormAddCar card;
    card.LoadCar(5, false);  // the Transit: "Багаж, кг" from 0 to 300
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Изменение транспортного средства"));
    // Every requirement kind is offered, ticked or not.
    ASSERT_EQ(card.Requirements.size(),
              static_cast<std::size_t>(num("SELECT COUNT(*) AS n FROM CarRequirements")));
    auto line = [&](const char* name) {
        for (std::size_t i = 0; i < card.Requirements.size(); ++i)
            if (card.Requirements[i].RequireName == QString::fromUtf8(name))
                return static_cast<int>(i);
        return -1;
    };
    const int baggage = line("Багаж, кг"), seat = line("Детское кресло"), pets = line("Перевозка животных");
    EXPECT_TRUE(card.Requirements[static_cast<std::size_t>(baggage)].isSelected);
    EXPECT_EQ(card.RequirementList->topLevelItem(baggage)->text(2), QStringLiteral("300"));
    SaveShot(card, QStringLiteral("car_card"));
    onDialog<TFormSelectRange>([](TFormSelectRange& d) {
        d.From->setValue(10);
        d.To->setValue(450.25);
        return int(QDialog::Accepted);
    });
    card.EditRange(baggage);
    card.RequirementList->topLevelItem(seat)->setCheckState(0, Qt::Checked);
    // Ticked and unticked again before OK: nothing is sent for it.
    card.RequirementList->topLevelItem(pets)->setCheckState(0, Qt::Checked);
    card.RequirementList->topLevelItem(pets)->setCheckState(0, Qt::Unchecked);
    card.GOV_NUMBER->setText(QStringLiteral("Форд Транзит С222СС, белый"));
    card.done(QDialog::Accepted);
    EXPECT_EQ(card.result(), QDialog::Accepted);

    EXPECT_EQ(rows("SELECT GOV_NUMBER FROM Cars WHERE UniKey = 5")["GOV_NUMBER"].asText(),
              "Форд Транзит С222СС, белый");
    db::Recordset range = rows(
        "SELECT ValueFrom, ValueTo FROM CarRequirementLink L JOIN CarRequirements R "
        "ON R.UniKey = L.Requirement WHERE L.Car = 5 AND R.RequirementName = 'Багаж, кг'");
    ASSERT_FALSE(range.empty());
    EXPECT_DOUBLE_EQ(range["ValueTo"].asDouble(), 450.25);
    EXPECT_DOUBLE_EQ(range["ValueFrom"].asDouble(), 10);
    db::Recordset given = rows(
        "SELECT L.UserCreate, L.DateCreate FROM CarRequirementLink L JOIN CarRequirements R "
        "ON R.UniKey = L.Requirement WHERE L.Car = 5 AND R.RequirementName = 'Детское кресло'");
    ASSERT_FALSE(given.empty());
    EXPECT_EQ(given["UserCreate"].asInt(), 1);
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM CarRequirementLink WHERE Car = 5"), 2);

    // Unticked: the kind goes from the car.
    TFormAddCar again;
    again.LoadCar(5, false);
    again.RequirementList->topLevelItem(baggage)->setCheckState(0, Qt::Unchecked);
    again.done(QDialog::Accepted);
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM CarRequirementLink WHERE Car = 5"), 1);
}

TEST_P(CarsTest, CardRefusesWithoutDescriptionAndTypeInOneMessage) {
    admin()->exec("UPDATE Cars SET CarType = NULL WHERE UniKey = 4");
    TFormAddCar card;
    card.LoadCar(4, false);
    card.GOV_NUMBER->clear();
    card.done(QDialog::Accepted);
    EXPECT_NE(card.result(), QDialog::Accepted);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(
        ui_.messages[0].text,
        QStringLiteral("Отсутствует описание транспортного средстваНе введен тип транспортного средства"));
    EXPECT_EQ(rows("SELECT GOV_NUMBER FROM Cars WHERE UniKey = 4")["GOV_NUMBER"].asText(),
              "Шкода Октавия Р555РР");
}

TEST_P(CarsTest, CancelledNewCarTakesItsTabRowsWithIt) {
    const long long cars = num("SELECT COUNT(*) AS n FROM Cars");
    const long long links = num("SELECT COUNT(*) AS n FROM DriverCarLink");
    TFrameCars f;
    f.InitFrame(0, 0);
    long long made = 0;
    ui_.dialog = [&](QDialog& d) {
        if (auto* host = qobject_cast<TFormClear*>(&d)) {  // the driver picker of the drivers tab
            host->MainPanel->findChild<ListFrame*>()->locate(3);
            return int(QDialog::Accepted);
        }
        auto* card = qobject_cast<TFormAddCar*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        made = card->CarKey;
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Изменение транспортного средства"));
        card->LinkDriver();
        card->RequirementList->topLevelItem(0)->setCheckState(0, Qt::Checked);
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(f.New(), 0);
    ASSERT_GT(made, 0);
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM Cars"), cars);
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DriverCarLink"), links)
        << "the driver link made in the card is gone";
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DriverCarLink WHERE Car = " + std::to_string(made)), 0);

    // Confirmed for a driver: the car stays and is linked to the driver.
    TFrameCars mine;
    mine.InitFrame(0, 3);
    onDialog<TFormAddCar>([](TFormAddCar& card) {
        card.GOV_NUMBER->setText(QStringLiteral("Рено Логан Т333ТТ"));
        card.CarType->setCurrentIndex(0);
        card.done(QDialog::Accepted);
        return card.result();
    });
    const long long kept = mine.New();
    ASSERT_GT(kept, 0);
    EXPECT_EQ(
        num("SELECT COUNT(*) AS n FROM DriverCarLink WHERE Driver = 3 AND Car = " + std::to_string(kept)), 1);
    EXPECT_EQ(mine.currentKey(), kept);
}

TEST_P(CarsTest, AssigningACarMovesItsCallSignAndNotifiesTheDriverCardOnce) {
    TFrameCars f;
    int notified = 0;
    f.OnChanged = [&](bool modified, bool ro) {
        EXPECT_TRUE(modified);
        EXPECT_FALSE(ro);
        ++notified;
    };
    // The office's spare Octavia goes out under call sign 115.
    admin()->exec("UPDATE Cars SET TaxiNum = 115 WHERE UniKey = 4");
    f.InitFrame(0, 2);  // petrov: his Rio and the Octavia
    ASSERT_TRUE(f.locate(4));
    f.Assign();
    f.locate(4);
    f.Assign();
    EXPECT_EQ(notified, 1) << "the owner hears of the first assignment only";
    db::Recordset d = rows("SELECT Car, TaxiNum, GOV_NUMBER, CarType FROM DRIVERS WHERE UniKey = 2");
    EXPECT_EQ(d["Car"].asInt(), 4);
    EXPECT_EQ(d["TaxiNum"].asInt(), 115);
    EXPECT_EQ(d["GOV_NUMBER"].asText(), "Шкода Октавия Р555РР");
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM TAXI_DR WHERE DRIVER = 2 AND Car = 4 AND TAXI = 115 AND DATEOUT "
                  "IS NULL"),
              1);

    // Ivanov takes the same car: Petrov loses it and its call sign.
    TFrameCars other;
    other.InitFrame(0, 1);
    ASSERT_TRUE(other.locate(4));
    other.Assign();
    EXPECT_EQ(rows("SELECT Car FROM DRIVERS WHERE UniKey = 2")["Car"].asInt(), 0);
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM TAXI_DR WHERE DRIVER = 2 AND DATEOUT IS NULL"), 0);

    // Unlinking removes the permission only.
    ASSERT_TRUE(f.locate(2));
    f.Unlink();
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DriverCarLink WHERE Driver = 2 AND Car = 2"), 0);
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM Cars WHERE UniKey = 2"), 1);
}

TEST_P(CarsTest, ReadOnlyCardWritesNothingButAllowsTheTabs) {
    TFormAddCar card;
    card.LoadCar(1, true);
    EXPECT_FALSE(card.OK->isEnabled());
    EXPECT_FALSE(card.DriversTab->action(QStringLiteral("DriverLink"))->isEnabled());
    EXPECT_FALSE(card.tabAction(QStringLiteral("PhotoLoad"))->isEnabled());
    EXPECT_TRUE(card.tabAction(QStringLiteral("MainPhotoChoose"))->isEnabled());
    EXPECT_EQ(card.DriversTab->model->rowCount(), 1) << "Ivanov may use his Granta";
    card.GOV_NUMBER->setText(QStringLiteral("changed"));
    card.done(QDialog::Accepted);
    EXPECT_EQ(rows("SELECT GOV_NUMBER FROM Cars WHERE UniKey = 1")["GOV_NUMBER"].asText(),
              "Лада Гранта А123ВС");
}

// ---- photos ----

class PhotoServerTest : public CarsTest {
  protected:
    void SetUp() override {
        CarsTest::SetUp();
        if (IsSkipped())
            return;
        cache_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CACHE_HOME", cache_->path().toUtf8());
        server_ = std::make_unique<dorvik::test::StubHttpServer>([this](const std::string& target) {
            dorvik::test::StubReply reply;
            const std::string prefix = "/GetPicture?KEY=";
            const std::string key = target.rfind(prefix, 0) == 0 ? target.substr(prefix.size()) : "";
            if (key.empty() || key == failing_)
                reply.status = 404;
            else
                reply.body = Picture();
            return reply;
        });
        Server().URLPhotoServer = server_->BaseUrl();
        Server().PasswordFileServer = "photo";
        ASSERT_TRUE(LoadMapLibrary());
    }
    void TearDown() override {
        server_.reset();
        qunsetenv("XDG_CACHE_HOME");
        CarsTest::TearDown();
    }
    static std::string Picture() {
        QImage img(32, 24, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
        return bytes.toStdString();
    }
    QStringList cachedFiles() const {
        return QDir(cache_->path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name) +
               QDir(cache_->path() + QStringLiteral("/dorvik")).entryList(QDir::Files);
    }
    std::string failing_;
    std::unique_ptr<QTemporaryDir> cache_;
    std::unique_ptr<dorvik::test::StubHttpServer> server_;
};

TEST(PhotoRequest, MembersInOrderAndEveryValueEscaped) {
    Server().URLPhotoServer = "http://photo:4988";
    Server().PasswordFileServer = "p\"w\\d";
    EXPECT_EQ(
        PhotoRequest(42),
        QStringLiteral("{\"CMD\":\"GETFILE\",\"SERVER\":\"http://photo:4988\",\"USERNAME\":\"operator\","
                       "\"PASSWORD\":\"p\\\"w\\\\d\",\"KEY\":\"42\"}"));
    Server() = ServerSettings{};
}

TEST_P(PhotoServerTest, ReviewWindowShowsTheQueueAndDeletesItsFilesWhenClosed) {
    Session().user.DriverPhotoCount = 5;
    QStringList fetched;
    {
        TFormDriversPhoto form;
        form.SetDriver(0);
        form.FormActivate();
        ASSERT_EQ(form.driversModel->rowCount(), 2) << "ivanov and petrov have photos nobody has looked at";
        EXPECT_FALSE(form.MainGridDrivers->isHidden());
        EXPECT_EQ(form.driverKey, 1);
        EXPECT_EQ(form.ListViewPhoto->count(), 2);
        EXPECT_EQ(form.LabelDriverFIO->text(), QStringLiteral("(101) Иванов Иван Иванович"));
        EXPECT_EQ(form.LabelAcceptTime->text(), QStringLiteral("---"));
        SaveShot(form, QStringLiteral("photo_review"));
        for (const auto& f : form.files.files()) {
            EXPECT_TRUE(f.second.endsWith(QStringLiteral(".jpg")));
            EXPECT_TRUE(QFileInfo::exists(f.second));
            fetched << f.second;
        }
        EXPECT_FALSE(fetched.isEmpty());
    }
    for (const QString& f : fetched) EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    ASSERT_FALSE(server_->Requests().empty());
    EXPECT_EQ(server_->Requests().back().authorization, "Basic b3BlcmF0b3I6cGhvdG8=");  // operator:photo
}

TEST_P(PhotoServerTest, FailureOnTheThirdPhotoKeepsTwoAndNamesTheKey) {
    // Petrov's photos, newest first: 4, 3, 2.
    failing_ = "2";
    TFramePhotos picker;
    picker.InitFrame(2);
    picker.LastFive();
    EXPECT_EQ(picker.ListViewPhoto->count(), 2);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Ошибка загрузки изображения id=2")));
    EXPECT_EQ(picker.selectedKey, 0) << "no item is chosen after a broken load";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    failing_.clear();
    ui_.messages.clear();
    picker.LastTwo();
    EXPECT_EQ(picker.ListViewPhoto->count(), 2);
    EXPECT_EQ(picker.selectedKey, 4);
    const QString file = picker.selectedPath;
    EXPECT_TRUE(QFileInfo::exists(file));
    picker.ClearFiles();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_P(PhotoServerTest, ReviewActionsWriteTheDriversPhotoControl) {
    TFormDriversPhoto form;
    form.SetDriver(2);
    form.FormActivate();
    EXPECT_TRUE(form.MainGridDrivers->isHidden() || !form.MainGridDrivers->isVisibleTo(&form));
    ASSERT_EQ(form.ListViewPhoto->count(), 3);
    auto select = [&](long long key) {
        for (int i = 0; i < form.ListViewPhoto->count(); ++i)
            if (ThumbnailKey(form.ListViewPhoto->item(i)) == key) {
                form.ListViewPhoto->setCurrentRow(i);
                form.ListViewPhoto->item(i)->setSelected(true);
            }
    };
    // Photo 2 was looked at before the window opened.
    select(2);
    form.isCheckedExecute();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Фотография водителя уже просмотрена")));
    select(4);
    form.isCheckedExecute();
    EXPECT_EQ(num("SELECT isChecked AS n FROM DriversPhotoReview WHERE Photo = 4"), 1);
    EXPECT_TRUE(form.ListViewPhoto->currentItem()->text().contains(QStringLiteral("Иванов Иван Иванович")));

    form.AcceptPhotoExecute();
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DRIVERS WHERE UniKey = 2 AND DateAcceptPhoto IS NOT NULL AND "
                  "DateRejectPhoto IS NULL"),
              1);
    EXPECT_EQ(form.LabelRejectTime->text(), QStringLiteral("---"));

    // Closing the reason dialog takes the refusal back.
    onDialog<TFormSelectPlainText>([](TFormSelectPlainText&) { return int(QDialog::Rejected); });
    form.DirtyCarExecute();
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DRIVERS WHERE UniKey = 2 AND DateRejectPhoto IS NULL"), 1);
    onDialog<TFormSelectPlainText>([](TFormSelectPlainText& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Причина отказа"));
        d.Memo->setPlainText(QStringLiteral("машина грязная"));
        return int(QDialog::Accepted);
    });
    form.DirtyCarExecute();
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DRIVERS WHERE UniKey = 2 AND DateRejectPhoto IS NOT NULL AND "
                  "DateAcceptPhoto IS NULL"),
              1);
    EXPECT_EQ(rows("SELECT RejectReason FROM DriversPhotoReview WHERE Photo = 4")["RejectReason"].asText(),
              "машина грязная");
    EXPECT_EQ(form.LabelAcceptTime->text(), QStringLiteral("---"));

    // Main photo of the current car (the Rio, without one yet).
    form.SetAsMainExecute();
    EXPECT_EQ(num("SELECT DriverPhotoKey AS n FROM Cars WHERE UniKey = 2"), 4);
    EXPECT_EQ(num("SELECT DriverPhotoKey AS n FROM DRIVERS WHERE UniKey = 2"), 4);
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DriverPhotoCarLink WHERE Car = 2 AND DriverPhotoKey = 4"), 1);
    ui_.messages.clear();
    form.SetAsMainExecute();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Выбранное фото уже является основным для текущего ТС")));
    admin()->exec("UPDATE DRIVERS SET Car = 0 WHERE UniKey = 2");
    form.LoadDriverInfo();
    select(2);
    form.SetAsMainExecute();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Отсутствует транспортное средство у водителя на текущий момент")));
    EXPECT_EQ(num("SELECT DriverPhotoKey AS n FROM Cars WHERE UniKey = 2"), 4);

    // Viewed, admitted, refused, made main: four lines of history.
    db::Recordset h = rows("SELECT ActionType FROM DriverPhotoHistory WHERE Driver = 2 ORDER BY UniKey");
    ASSERT_EQ(h.recordCount(), 4u);
    EXPECT_EQ(h.row(2).at(0).asInt(), 5);
    TFrameDriverPhotoHistory history;
    history.InitFrame(2);
    ASSERT_EQ(history.model->rowCount(), 4);
    EXPECT_EQ(history.model->data(history.model->index(0, 2), Qt::DisplayRole).toString().isEmpty(), false);
}

TEST_P(CarsTest, PhotosNeedThePhotoServersAddress) {
    Server().URLPhotoServer.clear();
    bool opened = false;
    ui_.dialog = [&](QDialog&) {
        opened = true;
        return int(QDialog::Accepted);
    };
    EXPECT_FALSE(ShowDriverPhotos(1, 0));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не задан URL для доступа к серверу фотографий")));
}

// ---- dictionaries ----

TEST_P(CarsTest, RequirementKindsTrimNewNamesAndRefuseEmptyOnes) {
    TFrameCarRequirements f;
    f.InitFrame(false);
    const int before = f.model->rowCount();
    onDialog<TFormAddRequirement>([](TFormAddRequirement& d) {
        d.done(QDialog::Accepted);  // no name yet
        d.RequireName->setText(QStringLiteral("  Кондиционер  "));
        d.done(QDialog::Accepted);
        return d.result();
    });
    f.New();
    EXPECT_TRUE(ui_.saw(QStringLiteral("не введено наименование")));
    EXPECT_EQ(f.model->rowCount(), before + 1);
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM CarRequirements WHERE RequirementName = 'Кондиционер'"), 1);
    ASSERT_TRUE(f.locate(
        rows("SELECT UniKey FROM CarRequirements WHERE RequirementName = 'Кондиционер'")["UniKey"].asInt()));
    onDialog<TFormAddRequirement>([](TFormAddRequirement& d) {
        d.RequireName->setText(QStringLiteral(" Климат "));
        d.isRangeValue->setChecked(true);
        return int(QDialog::Accepted);
    });
    f.Update();
    EXPECT_EQ(
        num("SELECT COUNT(*) AS n FROM CarRequirements WHERE RequirementName = ' Климат ' AND isRange = 1"),
        1);
    EXPECT_EQ(f.MainGrid->currentIndex().row(), 0) << "the kinds list starts again at its first row";
}

TEST_P(CarsTest, ColoursKeepTheirPlaceAndDeletingOneClearsItFromCars) {
    TFrameColors f;
    f.InitFrame(false);
    ASSERT_TRUE(
        f.locate(rows("SELECT KeyColor FROM CarColors WHERE NameColor = 'чёрный'")["KeyColor"].asInt()));
    const long long black = f.currentKey();
    onDialog<TFormSelectString>([](TFormSelectString& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Цвет"));
        d.Edit->setText(QStringLiteral("антрацит"));
        return int(QDialog::Accepted);
    });
    f.Update();
    EXPECT_EQ(f.currentKey(), black);
    EXPECT_EQ(QString::fromStdString(f.currentValue("NameColor").asText()), QStringLiteral("антрацит"));
    f.Delete();
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM Cars WHERE AutoColor = " + std::to_string(black)), 0);
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM CarColors WHERE KeyColor = " + std::to_string(black)), 0);

    TFrameCarModels picker;
    picker.InitFrame(true);
    EXPECT_FALSE(picker.action(QStringLiteral("New"))->isVisible());
    EXPECT_EQ(picker.model->rowCount(), 8) << "the models of the office's cars";
}

// ---- ratings ----

TEST_P(CarsTest, DefaultRulesCannotBeDeleted) {
    TFrameRating f;
    f.InitFrame();
    ASSERT_TRUE(f.locate(3));
    f.Delete();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Нельзя удалить рейтинг по умолчанию")));
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DriverRating WHERE UniKey = 3"), 1);
    ASSERT_TRUE(f.locate(100));
    f.Delete();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Вы действительно хотите удалить?")));
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DriverRating WHERE UniKey = 100"), 0);
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DriverRatingValue WHERE Rating = 100"), 0);

    // A new rule takes a key from 100 up, never a default's.
    onDialog<TFormAddDriverRating>([](TFormAddDriverRating& d) {
        d.isUseSpecialTask->click();
        EXPECT_FALSE(d.isUseSpecialTask->isChecked()) << "a task needs a saved rule";
        d.RatingName->setText(QStringLiteral("Чистота салона"));
        return int(QDialog::Accepted);
    });
    f.New();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Сохраните документ и откройте его в режиме редактирования")));
    EXPECT_EQ(num("SELECT MIN(UniKey) AS n FROM DriverRating WHERE RatingName = 'Чистота салона'"), 100);
}

TEST_P(CarsTest, DriverValuesAreWholePointsWithATotalAndAJournal) {
    TFrameDriverRatingSimple f;
    f.InitFrame(2);
    ASSERT_GT(f.model->rowCount(), 0);
    EXPECT_EQ(f.Total->text(), QStringLiteral("7")) << "Вежливость 7, automatic rules still 0";
    const int user = [&] {
        for (int r = 0; r < f.model->rowCount(); ++r)
            if (f.model->recordset().row(static_cast<std::size_t>(r)).at(5).asInt() == 0)
                return r;
        return -1;
    }();
    ASSERT_GE(user, 0);
    f.MainGrid->setCurrentIndex(f.model->index(user, 0));
    onDialog<TFormSelectNum>([](TFormSelectNum& d) {
        d.Num->setValue(7.9);
        return int(QDialog::Accepted);
    });
    // The same value again writes nothing.
    f.Update();
    EXPECT_EQ(num("SELECT Value AS n FROM DriverRatingValue WHERE Driver = 2 AND Rating = 100"), 7);
    onDialog<TFormSelectNum>([](TFormSelectNum& d) {
        d.Num->setValue(9.6);
        return int(QDialog::Accepted);
    });
    f.MainGrid->setCurrentIndex(f.model->index(user, 0));
    f.Update();
    EXPECT_EQ(num("SELECT Value AS n FROM DriverRatingValue WHERE Driver = 2 AND Rating = 100"), 9);
    EXPECT_EQ(f.Total->text(), QStringLiteral("9"));
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DriverRatingJournal WHERE Driver = 2"), 1);
    EXPECT_EQ(num("SELECT RatingFinal AS n FROM DriversPlace WHERE Driver = 2"), 9);

    // Automatic rules are recalculated, not typed.
    f.MainGrid->setCurrentIndex(f.model->index(user == 0 ? 1 : 0, 0));
    f.Update();
    EXPECT_TRUE(
        ui_.saw(QStringLiteral("Для пересчета автоматических рейтингов\n\rиспользуйте кнопку Пересчитать")));

    TFrameDriverRatingSimple none;
    admin()->exec("DELETE FROM DriverRatingValue WHERE Driver = 5");
    admin()->exec("UPDATE DriverRating SET isEnabled = 0");
    none.InitFrame(5);
    EXPECT_EQ(none.Total->text(), QStringLiteral("0"));
}

TEST_P(CarsTest, AutomaticRuleCountsClosedOrdersUpToItsCeiling) {
    const db::DateTime now = db::DateTime::FromCivil(2026, 3, 11, 15, 0);  // a Wednesday
    db::SetClock([now] { return now; });
    auto c = admin();
    for (const char* when :
         {"2026-03-11 10:00:00", "2026-03-10 10:00:00", "2026-03-09 09:00:00", "2026-03-08 09:00:00"})
        c->exec("INSERT INTO base (ZAKAZPLACE, Driver, DateIn, DateEnd) VALUES (100, 1, ?, ?)",
                {db::Value(*db::DateTime::Parse(when)), db::Value(*db::DateTime::Parse(when))});
    c->exec("UPDATE DriverRating SET PointByPercent = 1, Points = 2, MaxValue = 5 WHERE UniKey = 3");
    TFrameRating f;
    f.InitFrame();
    ASSERT_TRUE(f.locate(3));  // since Monday: three orders, two points each, capped at 5
    f.RecalcSelected();
    EXPECT_EQ(num("SELECT Value AS n FROM DriverRatingValue WHERE Driver = 1 AND Rating = 3"), 5);
    EXPECT_TRUE(ui_.saw(QStringLiteral("пересчитан для всех работающих водителей")));
    ASSERT_TRUE(f.locate(1));  // the last 24 hours: one order
    f.RecalcSelected();
    EXPECT_EQ(num("SELECT Value AS n FROM DriverRatingValue WHERE Driver = 1 AND Rating = 1"), 1);
    ASSERT_TRUE(f.locate(100));
    ui_.messages.clear();
    f.RecalcSelected();
    EXPECT_TRUE(ui_.saw(QStringLiteral("Пересчитать можно только автоматические рейтинги")));
}

TEST_P(CarsTest, QuickEntryWritesByDriverKeyEvenWhenCallSignsAreShared) {
    admin()->exec("UPDATE DRIVERS SET TaxiNum = 102 WHERE UniKey = 3");  // Sidorov shares Petrov's call sign
    TFrameFastRating q;
    q.LoadValues(100);
    int petrov = -1, sidorov = -1;
    for (int r = 0; r < q.Grid->rowCount(); ++r) {
        if (q.Grid->item(r, 1)->text().startsWith(QStringLiteral("Петров")))
            petrov = r;
        if (q.Grid->item(r, 1)->text().startsWith(QStringLiteral("Сидоров")))
            sidorov = r;
    }
    ASSERT_GE(petrov, 0);
    ASSERT_GE(sidorov, 0);
    EXPECT_EQ(q.Grid->item(sidorov, 0)->text(), QStringLiteral("102"));
    q.Grid->item(petrov, 2)->setText(QStringLiteral("3"));
    q.Grid->item(sidorov, 2)->setText(QStringLiteral("8"));
    EXPECT_TRUE(q.SaveValues());
    EXPECT_EQ(num("SELECT Value AS n FROM DriverRatingValue WHERE Driver = 2 AND Rating = 100"), 3);
    EXPECT_EQ(num("SELECT Value AS n FROM DriverRatingValue WHERE Driver = 3 AND Rating = 100"), 8);

    // A cell that is not a whole number stops the save before anything is written.
    q.Grid->item(petrov, 2)->setText(QStringLiteral("4"));
    q.Grid->item(sidorov, 2)->setText(QStringLiteral("7,5"));
    EXPECT_FALSE(q.SaveValues());
    EXPECT_EQ(num("SELECT Value AS n FROM DriverRatingValue WHERE Driver = 2 AND Rating = 100"), 3);
}

// ---- reviews ----

TEST_P(CarsTest, AnnullingANegativeReviewTellsAndRecordsTheFine) {
    const long long review =
        rows("SELECT UniKey FROM DriverReview WHERE ReviewText = 'Опоздал на 20 минут'")["UniKey"].asInt();
    TFormAddReview card;
    ASSERT_TRUE(card.LoadReview(review, 0, 0, 0));
    EXPECT_FALSE(card.TaxiNum->isEnabled());
    EXPECT_EQ(card.TaxiNum->text(), QStringLiteral("102"));
    EXPECT_FALSE(card.RestoreButton->isEnabled());
    QString asked;
    ui_.answer = [&](const QString&, const QString& text) {
        asked = text;
        return int(Ui::Yes);
    };
    card.Annul();
    EXPECT_EQ(asked,
              QStringLiteral(
                  "Выполнить аннулирование отрицательного отзыва?\r\n С баланса водителя будет списано 200"));
    EXPECT_TRUE(card.isAnnulled->isChecked());
    EXPECT_EQ(card.FineSum->text(), QStringLiteral("200"));
    EXPECT_EQ(num("SELECT isEnabled AS n FROM DriverReview WHERE UniKey = " + std::to_string(review)), 0)
        << "nothing before OK";
    card.done(QDialog::Accepted);
    db::Recordset r =
        rows("SELECT isEnabled, SUMMA, FineUser FROM DriverReview WHERE UniKey = " + std::to_string(review));
    EXPECT_TRUE(r["isEnabled"].asBool());
    EXPECT_EQ(r["SUMMA"].asCurrency().ToString(), "200");
    EXPECT_EQ(r["FineUser"].asInt(), 1);

    // A type without the fine settings: no tail; a positive review: no question at all.
    admin()->exec("UPDATE ZAKAZ_TYPE SET ReviewFineSum = 0");
    Refs().LoadReferenceData();
    TFormAddReview other;
    ASSERT_TRUE(other.LoadReview(0, 1, 0, 0));
    asked.clear();
    other.Annul();
    EXPECT_EQ(asked, QStringLiteral("Выполнить аннулирование отрицательного отзыва?\r\n"));
    EXPECT_EQ(other.FineSum->text(), QStringLiteral("---"));
    TFormAddReview positive;
    positive.LoadReview(0, 1, 0, 0);
    positive.Positive->setChecked(true);
    asked.clear();
    positive.Annul();
    EXPECT_TRUE(asked.isEmpty());
}

// The passenger's rating shows as its picture of the five-star list; a rating outside 0..5
// shows the picture of none.
TEST_P(CarsTest, ReviewCardShowsThePassengersRatingAsItsStarPicture) {
    const long long review =
        rows("SELECT UniKey FROM DriverReview WHERE ReviewText = 'Опоздал на 20 минут'")["UniKey"].asInt();
    for (const auto& [rating, picture] : {std::pair{3, 3}, {5, 5}, {0, 0}, {9, 0}, {-1, 0}}) {
        admin()->exec("UPDATE DriverReview SET ReviewRating = " + std::to_string(rating) +
                      " WHERE UniKey = " + std::to_string(review));
        TFormAddReview card;
        ASSERT_TRUE(card.LoadReview(review, 0, 0, 0));
        auto* stars = card.findChild<QLabel*>(QStringLiteral("Stars"));
        ASSERT_NE(stars, nullptr);
        EXPECT_EQ(stars->pixmap().toImage(), ImageListStars().Picture(picture).toImage()) << rating;
    }
}

TEST_P(CarsTest, ReviewCardChecksDriverAndTextAndAGoneReviewOpensNothing) {
    TFormAddReview card;
    ASSERT_TRUE(card.LoadReview(0, 0, 77, 0));
    EXPECT_EQ(card.OrderTrace->text(), QStringLiteral("да"));
    card.TaxiNum->setText(QStringLiteral("999"));
    card.TaxiNumExit();
    EXPECT_EQ(card.TaxiNum->text(), QStringLiteral("0"));
    EXPECT_TRUE(card.DriverName->text().isEmpty());
    card.done(QDialog::Accepted);
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_EQ(ui_.messages.back().text, QStringLiteral("Не выбран водитель!! \rНе введен текст отзыва!! \r"));
    card.TaxiNum->setText(QStringLiteral("101"));
    card.TaxiNumExit();
    EXPECT_EQ(card.DriverKey, 1);
    card.ReviewText->setPlainText(QStringLiteral("Помог с багажом"));
    card.done(QDialog::Accepted);
    EXPECT_EQ(card.result(), QDialog::Accepted);
    EXPECT_EQ(num("SELECT COUNT(*) AS n FROM DriverReview WHERE Driver = 1 AND ReviewText = 'Помог с "
                  "багажом' AND OrderKey = 77"),
              1);

    ui_.messages.clear();
    bool opened = false;
    ui_.dialog = [&](QDialog&) {
        opened = true;
        return int(QDialog::Accepted);
    };
    EXPECT_FALSE(ShowReviewDialog(987654, 0, false, 0, 0));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(ui_.saw(QStringLiteral("Не найдено ни одной записи.")));
}

TEST_P(CarsTest, ReviewPeriodsCountFromTheDayOrAMonthBack) {
    db::SetClock([] { return db::DateTime::FromCivil(2026, 3, 31, 12, 0); });
    auto c = admin();
    c->exec("DELETE FROM DriverReview WHERE Driver = 2");  // the demo's, dated from the day it was made
    for (const char* when :
         {"2026-03-31 08:00:00", "2026-03-01 00:00:00", "2026-02-28 23:59:00", "2026-02-27 10:00:00"})
        c->exec("INSERT INTO DriverReview (Driver, ReviewText, CreateDate) VALUES (2, 'x', ?)",
                {db::Value(*db::DateTime::Parse(when))});
    TFrameReview f;
    f.InitFrame(false, 2);  // a driver's reviews start with "За месяц"
    EXPECT_TRUE(f.action(QStringLiteral("Month"))->isChecked());
    EXPECT_EQ(f.model->rowCount(), 3) << "from the last day of February";
    EXPECT_EQ(f.StatusLine->text(), QStringLiteral("Всего: 3"));
    f.ByDay();
    EXPECT_EQ(f.model->rowCount(), 1);
    EXPECT_TRUE(f.action(QStringLiteral("Day"))->isChecked());
    EXPECT_FALSE(f.action(QStringLiteral("Month"))->isChecked());
    ui_.answer = [](const QString&, const QString&) { return int(Ui::Yes); };
    f.Delete();
    EXPECT_EQ(f.model->rowCount(), 0);
    EXPECT_TRUE(f.isModified);
}

INSTANTIATE_TEST_SUITE_P(Backends, CarsTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, PhotoServerTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
