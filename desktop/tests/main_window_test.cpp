// The main window on the screens offices have: its fit, the left bar's bands, the side
// panels, the tree's pictures, and the standard texts in Russian.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>

#include "desktop/core/data/image_lists.h"
#include "desktop/core/settings/local_settings.h"
#include "desktop/core/startup/login_form.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/orders/card/card_form.h"
#include "desktop/orders/exchange/zakaz_exit_type.h"
#include "desktop/orders/offers.h"
#include "desktop/tests/desktop_fixture.h"

namespace dorvik::desktop::test {
namespace {

// A title bar and a desktop panel take about this much of the screen's height.
constexpr int kWindowManagerShare = 70;

class MainWindowTest : public DesktopTest {
  protected:
    // Logs the demo administrator in; registry lines come on top of the login type.
    std::unique_ptr<TMainForm> start(const QString& registry = QString()) {
        writeProgramFiles();
        writeRegistry(QStringLiteral("AuthType=0\n") + registry);
        loginAs(QStringLiteral("admin"), QStringLiteral("admin"));
        auto main = std::make_unique<TMainForm>(dir_->path());
        const bool ok = main->FormCreate({});
        EXPECT_TRUE(ok) << (ui_.messages.empty() ? std::string() : ui_.messages.back().text.toStdString());
        return main;
    }
    static void showAt(TMainForm& main, int width, int height) {
        main.resize(width, height);
        main.show();
        QApplication::processEvents();
    }
    // The left bar's shown bands, top to bottom.
    static std::vector<QWidget*> shownBands(const TMainForm& main) {
        std::vector<QWidget*> out;
        for (int i = 0; i < main.LeftBar->count(); ++i)
            if (!main.LeftBar->widget(i)->isHidden())
                out.push_back(main.LeftBar->widget(i));
        return out;
    }
    static QLabel* caption(const TMainForm& main, int band) {
        return main.Bands[band]->findChild<QLabel*>(QStringLiteral("BandCaption%1").arg(band));
    }
};

TEST_P(MainWindowTest, EverySidePanelOnStillFitsA768Screen) {
    // No stored panel states: every side panel is shown; the phone takes its band too.
    auto main = start(QStringLiteral("UseVoIP=1\n"));
    for (QWidget* w : {main->Bands[1], main->Bands[2], main->Bands[3], main->PanelRight})
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_LE(main->minimumSizeHint().height() + kWindowManagerShare, 768);

    for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(screen.height());
        showAt(*main, screen.width(), screen.height() - kWindowManagerShare);
        EXPECT_EQ(main->height(), screen.height() - kWindowManagerShare);
        // The status bar and the user's name are inside the window.
        EXPECT_TRUE(main->statusBar()->isVisible());
        EXPECT_LE(main->statusBar()->geometry().bottom(), main->rect().bottom());
        // Bands follow one another and every caption shows whole.
        const std::vector<QWidget*> bands = shownBands(*main);
        ASSERT_EQ(bands.size(), 4u);
        for (std::size_t i = 0; i + 1 < bands.size(); ++i)
            EXPECT_LT(bands[i]->geometry().bottom(), bands[i + 1]->geometry().top());
        for (int n = 0; n < 4; ++n) {
            QLabel* c = caption(*main, n);
            ASSERT_NE(c, nullptr);
            EXPECT_GE(c->height(), c->sizeHint().height()) << n;
            EXPECT_LE(c->geometry().bottom(), main->Bands[n]->rect().bottom()) << n;
        }
        // The telephony band has its room.
        EXPECT_GE(main->Bands[3]->height(), 200);
    }
}

TEST_P(MainWindowTest, BandsKeepTheirProportionsAndAPanelSwitchedOffGivesItsRoom) {
    auto main = start();
    EXPECT_TRUE(main->Bands[3]->isHidden()) << "no telephony in use";
    auto ratio = [&](int n) { return double(main->Bands[0]->height()) / main->Bands[n]->height(); };
    for (const QSize size : {QSize(1366, 698), QSize(1920, 1010), QSize(1366, 698)}) {
        SCOPED_TRACE(size.height());
        showAt(*main, size.width(), size.height());
        EXPECT_NEAR(ratio(1), 575.0 / 30, 575.0 / 30 * 0.15);
        EXPECT_NEAR(ratio(2), 575.0 / 30, 575.0 / 30 * 0.15);
    }

    // The SMS band goes away as a whole and the others fill the bar.
    const int menuBefore = main->Bands[0]->height();
    main->findAction(QStringLiteral("SMSQueue"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(main->Bands[2]->isHidden());
    const std::vector<QWidget*> bands = shownBands(*main);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_GT(main->Bands[0]->height(), menuBefore);
    EXPECT_GE(bands.back()->geometry().bottom() + main->LeftBar->handleWidth(),
              main->LeftBar->rect().bottom());
    // And comes back with its caption.
    main->findAction(QStringLiteral("SMSQueue"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(main->Bands[2]->isHidden());
    EXPECT_GE(main->Bands[2]->height(), caption(*main, 2)->sizeHint().height());

    // The drivers' panel on the right, likewise.
    main->findAction(QStringLiteral("TaxiRating"))->trigger();
    EXPECT_TRUE(main->PanelRight->isHidden());
}

TEST_P(MainWindowTest, SidePanelsComeBackAsTheyWereLeft) {
    // Off, on, and never stored (shown).
    auto main = start(
        QStringLiteral("SMSQueueChecked=0\nTaxiRatingChecked=1\nisSaveLogFile=1\nDirectoryLocalCache=") +
        dir_->path() + QStringLiteral("/\n"));
    EXPECT_TRUE(main->Bands[2]->isHidden());
    EXPECT_FALSE(main->PanelRight->isHidden());
    EXPECT_FALSE(main->Bands[1]->isHidden());
    EXPECT_FALSE(main->findAction(QStringLiteral("SMSQueue"))->isChecked());
    // Switched at work, then kept at the close.
    main->findAction(QStringLiteral("ZembaQueue"))->trigger();
    EXPECT_TRUE(main->Bands[1]->isHidden());
    main->FormClose();
    QSettings reg(RegistryFile(), QSettings::IniFormat);
    EXPECT_EQ(reg.value(QStringLiteral("SMSQueueChecked")).toInt(), 0);
    EXPECT_EQ(reg.value(QStringLiteral("TaxiRatingChecked")).toInt(), 1);
    EXPECT_EQ(reg.value(QStringLiteral("ZembaQueueChecked")).toInt(), 0);
    // Each switch is logged under the panel's own name.
    QFile log(dir_->path() + QStringLiteral("/dorvik.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count(QStringLiteral(" TMainForm.PanelSMSQueue:выполнение\r\n")), 1);
    EXPECT_EQ(text.count(QStringLiteral(" TMainForm.PanelTaxiRating:выполнение\r\n")), 1);
    EXPECT_EQ(text.count(QStringLiteral(" TMainForm.ZembaQueue:выполнение\r\n")), 2);
}

// The order card's size is the workplace's: the size the last card was closed with is
// written when the program closes, and the next start's first card opens with it.
TEST_P(MainWindowTest, TheProgramsCloseWritesTheSizeTheLastOrderCardWasClosedWith) {
    auto main = start(QStringLiteral("ZakazWindowWidth=908\nZakazWindowHeight=728\n"));
    QSize opened;
    ui_.dialog = [&](QDialog& d) {
        if (auto* card = qobject_cast<TFormAddZakaz*>(&d)) {
            opened = card->size();
            card->resize(1000, 650);
        }
        return int(QDialog::Rejected);
    };
    std::int32_t key = 0;
    AddNewZakaz(TPhoneRecord{}, QString(), key, 1, 0, 0, 0, 1, 1, nullptr, db::Currency{}, nullptr);
    EXPECT_EQ(opened, QSize(908, 728));
    main->FormClose();
    QSettings reg(RegistryFile(), QSettings::IniFormat);
    EXPECT_EQ(reg.value(QStringLiteral("ZakazWindowWidth")).toInt(), 1000);
    EXPECT_EQ(reg.value(QStringLiteral("ZakazWindowHeight")).toInt(), 650);
}

TEST_P(MainWindowTest, AMovedBandKeepsItsPlaceAndSizeAfterARestart) {
    {
        auto main = start();
        showAt(*main, 1366, 698);
        // The SMS band moved to the top, the exchange band made taller.
        main->LeftBar->insertWidget(0, main->Bands[2]);
        QList<int> sizes = main->LeftBar->sizes();
        sizes[2] += 60;  // exchange band, now third
        sizes[1] -= 60;  // menu, now second
        main->LeftBar->setSizes(sizes);
        main->FormClose();
    }
    QSettings reg(RegistryFile(), QSettings::IniFormat);
    reg.beginGroup(QStringLiteral("LeftPanel"));
    EXPECT_EQ(reg.value(QStringLiteral("Index2")).toInt(), 0);
    EXPECT_EQ(reg.value(QStringLiteral("Index0")).toInt(), 1);
    const int zembaWidth = reg.value(QStringLiteral("Width1")).toInt();
    EXPECT_GT(zembaWidth, 80);
    // A band with nothing stored keeps its designed place: the telephony band stays last.
    reg.remove(QStringLiteral("Index3"));
    reg.remove(QStringLiteral("Width3"));
    reg.endGroup();
    reg.sync();

    auto again = std::make_unique<TMainForm>(dir_->path());
    ASSERT_TRUE(again->FormCreate({}));
    showAt(*again, 1366, 698);
    EXPECT_EQ(again->LeftBar->indexOf(again->Bands[2]), 0);
    EXPECT_EQ(again->LeftBar->indexOf(again->Bands[0]), 1);
    EXPECT_EQ(again->LeftBar->indexOf(again->Bands[1]), 2);
    EXPECT_EQ(again->LeftBar->indexOf(again->Bands[3]), 3);
    EXPECT_NEAR(again->LeftBar->sizes()[2], zembaWidth, 2);
}

TEST_P(MainWindowTest, TheShellShowsTheUserThePicturesAndTheVersion) {
    auto main = start();
    // The work panel's caption only while nothing is in it: start-up shows the default
    // view, the administrator console.
    showAt(*main, 1366, 698);
    EXPECT_FALSE(main->Panel2Caption->isVisible());
    main->ClearWorkPanel();
    EXPECT_TRUE(main->Panel2Caption->isVisible());
    main->runAction(QStringLiteral("ZakazExitType"));
    EXPECT_FALSE(main->Panel2Caption->isVisible());
    main->ClearWorkPanel();
    EXPECT_TRUE(main->Panel2Caption->isVisible());

    // Every picture the demo's tree names exists; a NULL picture is none.
    QStringList withPicture, without;
    for (QTreeWidgetItemIterator it(main->TV); *it; ++it)
        ((*it)->icon(0).isNull() ? without : withPicture) << (*it)->text(0);
    EXPECT_TRUE(withPicture.contains(QStringLiteral("Администратор")));
    EXPECT_TRUE(withPicture.contains(QStringLiteral("Справочники")));
    EXPECT_TRUE(without.contains(QStringLiteral("Все сегодня")));
    db::Recordset ids =
        admin()->query("SELECT DISTINCT MenuImageID FROM PStructure WHERE MenuImageID IS NOT NULL");
    for (ids.first(); !ids.eof(); ids.next())
        EXPECT_FALSE(MenuImage(ids["MenuImageID"].asInt32()).isNull()) << ids["MenuImageID"].asInt32();
    EXPECT_TRUE(MenuImage(9999).isNull());

    // A long name is shown whole in the status bar.
    const QString fio = QStringLiteral("Константинопольская-Преображенская Александра Вячеславовна");
    main->SetUserName(fio);
    QApplication::processEvents();
    QLabel* user = main->StatusPanels[1];
    EXPECT_GE(user->contentsRect().width(), user->fontMetrics().horizontalAdvance(user->text()));

    // The database's client version has four numbers; the title shows the first three.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(main->clientVersion)
                    .hasMatch())
        << main->clientVersion.toStdString();
    EXPECT_TRUE(main->clientVersion.startsWith(main->productVersion + QLatin1Char('.')));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("ДОРВИК ") + main->productVersion);
    EXPECT_TRUE(ui_.messages.empty()) << "the demo database asks for this very client version";
}

INSTANTIATE_TEST_SUITE_P(Backends, MainWindowTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

TEST(StandardTexts, QtButtonsSpeakRussianAndThePasswordShowsAsterisks) {
    ASSERT_TRUE(LoadQtTranslations()) << "Qt's translations are missing (Debian qt6-translations-l10n)";
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    auto text = [&](QMessageBox::StandardButton b) { return box.button(b)->text().remove(QLatin1Char('&')); };
    EXPECT_EQ(text(QMessageBox::Yes), QStringLiteral("Да"));
    EXPECT_EQ(text(QMessageBox::No), QStringLiteral("Нет"));
    EXPECT_EQ(text(QMessageBox::Cancel), QStringLiteral("Отмена"));

    TFormLogin login;
    login.show();
    login.pwd->setText(QStringLiteral("secret"));
    EXPECT_EQ(login.pwd->displayText(), QStringLiteral("******"));
}

TEST(Cards, TheExitTypeNameFieldShowsFortyCharacters) {
    TFormAddZakazExit card;
    card.show();
    QApplication::processEvents();
    const QString forty = QStringLiteral("Отказ клиента: машина опоздала на вызов!");
    ASSERT_EQ(forty.size(), 40);
    EXPECT_GE(card.ZakazExitName->contentsRect().width(),
              card.ZakazExitName->fontMetrics().horizontalAdvance(forty));
}

}  // namespace
}  // namespace dorvik::desktop::test
