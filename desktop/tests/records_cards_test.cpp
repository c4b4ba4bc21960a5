// The records screens' cards as an administrator meets them: a name changed by keys and
// confirmed with OK is in the row when the list is read again, or the card says why it is
// not; nothing is refused or kept back without a word.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/startup/main_form.h"
#include "desktop/geography/zones.h"
#include "desktop/tests/desktop_fixture.h"
#include "desktop/tests/operator_keys.h"

namespace dorvik::desktop::test {
namespace {

QString Q(const db::Value& v) {
    return QString::fromStdString(v.asText());
}

// The line edit a user types the row's name into: the one bound to the column, else one
// showing the name.
QLineEdit* NameField(QDialog& d, const QString& name, const QString& column) {
    QLineEdit* shown = nullptr;
    for (QLineEdit* e : d.findChildren<QLineEdit*>()) {
        if (qobject_cast<QAbstractSpinBox*>(e->parentWidget()) || qobject_cast<QComboBox*>(e->parentWidget()))
            continue;
        if (e->objectName().compare(column, Qt::CaseInsensitive) == 0)
            return e;
        if (!shown && e->text().trimmed() == name.trimmed())
            shown = e;
    }
    return shown;
}

// Chooses the list's first row the office may rename (not a built-in one) and gives its key.
long long ChooseARowNotBuiltIn(ListFrame& list) {
    int row = 0;
    for (int r = 0; r < list.model->rowCount(); ++r)
        if (!list.valueAt(r, "isDefault").asBool()) {
            row = r;
            break;
        }
    list.MainGrid->setCurrentIndex(list.model->index(row, 0));
    return list.currentKey();
}

// OK of a card: the button box's accept button, else a button captioned so.
QAbstractButton* OkOf(QDialog& d) {
    for (QDialogButtonBox* box : d.findChildren<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole && b->isVisible())
                return b;
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if ((b->text() == QStringLiteral("OK") || b->text() == QStringLiteral("Сохранить")) && b->isVisible())
            return b;
    return nullptr;
}

class RecordsCardsTest : public DesktopTest {
  protected:
    std::unique_ptr<TMainForm> start(const QString& login) {
        auto main = startMainAs(login);
        main->openUrl = [](const QUrl&) { return true; };
        ui_.answer = [](const QString&, const QString&) { return int(Ui::No); };
        return main;
    }

    // In the open card: the name typed over by keys, then Enter; a card whose Enter moves
    // on is confirmed by Tab to OK and Space, as a user does. What the card did is noted.
    int typeName(QDialog& d, const QString& old, const QString& column, const QString& typed,
                 QString& trouble) {
        Activate(&d);
        QLineEdit* field = NameField(d, old, column);
        if (!field) {
            trouble = QStringLiteral("no field shows \"") + old + QStringLiteral("\"");
            return QDialog::Rejected;
        }
        if (!field->isEnabled() || field->isReadOnly()) {
            trouble = QStringLiteral("the name is locked: ") + field->toolTip();
            return QDialog::Rejected;
        }
        field->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        const std::size_t before = ui_.messages.size();
        Press(&d, Qt::Key_A, Qt::ControlModifier);
        Type(&d, typed);
        if (field->text() != typed) {
            trouble = QStringLiteral("typed \"") + typed + QStringLiteral("\", the field shows \"") +
                      field->text() + QLatin1Char('"');
            return QDialog::Rejected;
        }
        Press(&d, Qt::Key_Return);
        if (d.isVisible() && ui_.messages.size() == before) {
            if (QAbstractButton* ok = OkOf(d)) {
                ok->setFocus(Qt::TabFocusReason);
                Press(&d, Qt::Key_Space);
            }
        }
        if (d.isVisible()) {
            trouble = ui_.messages.size() > before
                          ? QStringLiteral("refused: ") + ui_.messages.back().text.simplified()
                          : QStringLiteral("the card stays open without a word");
            d.hide();
            return QDialog::Rejected;
        }
        return d.result();
    }
};

// Each list screen's "Изменить", as the administrator and as the cashier (where his rights
// let him change): a row not built in is chosen, its name changed by keys and confirmed;
// read again, the row has the new name.
TEST_P(RecordsCardsTest, ANameChangedByKeysIsInTheRowReadAgain) {
    int n = 0;  // every name typed is new, whoever types it
    for (const QString& role : {QStringLiteral("admin"), QStringLiteral("cashier")}) {
        SCOPED_TRACE(role.toStdString());
        auto main = start(role);
        int walked = 0;
        const struct {
            const char* screen;  // the navigation action
            const char* list;    // the list's object name ("" for the screen itself)
            const char* edit;    // the list's edit action
            const char* column;  // the name's column
        } cases[] = {
            {"Users", "", "Up", "FIO"},
            {"TransportType", "", "Up", "ZAKAZ_TYPE"},
            {"ZakazPlaces", "WebStates", "Up", "WEBStateName"},
            {"ZakazExitType", "", "Update", "ZakazExitName"},
            {"ViewZembaExchange", "", "UEUpdate", "UEName"},
            {"VIP", "", "Update", "FIO"},
            {"SMSPatterns", "", "Up", "Pattern"},
            {"OtherServices", "", "Update", "ServiceName"},
            {"AudioPatterns", "", "Update", "PatternName"},
            {"OrderSrc", "", "Update", "SrcName"},
            {"GeoRegions", "", "UpGeoRegion", "NameGeoRegion"},
            {"PhoneOperator", "", "Update", "OperatorName"},
            {"Colors", "", "Update", "NameColor"},
            {"CarModels", "", "Update", "NameModel"},
            {"CarRequirements", "", "Update", "RequireName"},
            {"Drivers", "", "UpDriver", "FA"},
            {"ALegalPerson", "", "Up", "OrgName"},
            {"DriverRating", "", "Update", "RatingName"},
            {"Fines", "", "Update", "FineName"},
            {"Discounts", "", "OSUpdate", "DiscountName"},
            {"Rates", "", "Update", "RateName"},
            {"ZalogType", "", "Update", "NameZalog"},
            {"DriverTaksaGroup", "", "TaksaUpdate", "ShortName"},
            {"Tasks", "", "Update", "TaskName"},
            {"Cars", "", "CarUpdate", "GOV_NUMBER"},
            {"QIWIProperties", "", "Update", "ChannelName"},
            {"SMSChannel", "", "Up", "PortName"},
            {"Ads", "", "Update", "ShortName"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.screen);
            QAction* nav = main->findAction(QString::fromLatin1(c.screen));
            ASSERT_NE(nav, nullptr);
            if (!nav->isEnabled() || !nav->isVisible()) {
                EXPECT_NE(role, QStringLiteral("admin"));
                continue;
            }
            nav->trigger();
            QWidget* screen = main->workFrame;
            ASSERT_NE(screen, nullptr);
            ListFrame* list = *c.list ? screen->findChild<ListFrame*>(QString::fromLatin1(c.list))
                                      : qobject_cast<ListFrame*>(screen);
            if (!list)
                for (ListFrame* l : screen->findChildren<ListFrame*>())
                    if (l->action(QString::fromLatin1(c.edit))) {
                        list = l;
                        break;
                    }
            ASSERT_NE(list, nullptr) << "no list with " << c.edit;
            QAction* edit = list->action(QString::fromLatin1(c.edit));
            ASSERT_NE(edit, nullptr);
            if (!edit->isEnabled() || !edit->isVisible()) {
                EXPECT_NE(role, QStringLiteral("admin"));
                continue;
            }
            ++walked;
            // A row the office may rename: not a built-in one.
            const db::Recordset& rows = list->model->recordset();
            ASSERT_FALSE(rows.empty());
            const long long key = ChooseARowNotBuiltIn(*list);
            const QString old = Q(list->currentValue(c.column));
            if (old.isEmpty()) {
                QStringList cols;
                for (const auto& col : rows.columns()) cols << QString::fromStdString(col);
                ADD_FAILURE() << c.column << " empty; columns " << cols.join(',').toStdString();
                continue;
            }
            const QString typed = QStringLiteral("Имя ") + QString::number(++n);
            QString trouble;
            bool opened = false;
            ui_.dialog = [&](QDialog& d) {
                if (opened)
                    return int(QDialog::Rejected);
                opened = true;
                return typeName(d, old, QString::fromLatin1(c.column), typed, trouble);
            };
            edit->trigger();
            EXPECT_TRUE(opened) << "no card";
            EXPECT_TRUE(trouble.isEmpty()) << trouble.toStdString();
            list->Refresh();
            ASSERT_TRUE(list->locate(key));
            EXPECT_EQ(list->currentValue(c.column).asText(), typed.toStdString())
                << "was " << old.toStdString();
        }
        EXPECT_GT(walked, 0);
        main.reset();
    }
}

// The directories that open as windows of their own ("Зоны", "Улицы", "Смены", "Кассы",
// "Типы и настройки операций"): the same by keys inside the window.
TEST_P(RecordsCardsTest, ANameChangedByKeysInADirectoryWindowIsInTheRowReadAgain) {
    auto main = start(QStringLiteral("admin"));
    const struct {
        const char* screen;  // the navigation action opening the window
        const char* edit;    // the window's list's edit action
        const char* column;
    } cases[] = {{"Zone", "UpZone", "NAMEZONE"},
                 {"Streets", "UpStreet", "NAME_STREET"},
                 {"Smena", "Up", "SmenaName"},
                 {"CashTypes", "Update", "CashName"},
                 {"CashInT", "Update", "CashInName"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        const QString typed = QStringLiteral("Справочник ") + QString::number(++n);
        QString trouble, old, now;
        bool windowSeen = false, cardSeen = false;
        ListFrame* list = nullptr;
        ui_.dialog = [&](QDialog& d) {
            if (!windowSeen) {
                windowSeen = true;
                for (ListFrame* l : d.findChildren<ListFrame*>())
                    if (l->action(QString::fromLatin1(c.edit)) && !l->model->recordset().empty()) {
                        list = l;
                        break;
                    }
                if (!list)
                    return int(QDialog::Rejected);
                const long long key = ChooseARowNotBuiltIn(*list);
                old = Q(list->currentValue(c.column));
                list->action(QString::fromLatin1(c.edit))->trigger();
                list->Refresh();
                if (list->locate(key))
                    now = Q(list->currentValue(c.column));
                list = nullptr;
                return int(QDialog::Rejected);
            }
            if (cardSeen)
                return int(QDialog::Rejected);
            cardSeen = true;
            return typeName(d, old, QString::fromLatin1(c.column), typed, trouble);
        };
        QAction* nav = main->findAction(QString::fromLatin1(c.screen));
        ASSERT_NE(nav, nullptr);
        nav->trigger();
        EXPECT_TRUE(windowSeen);
        EXPECT_TRUE(cardSeen) << "no card";
        EXPECT_TRUE(trouble.isEmpty()) << trouble.toStdString();
        EXPECT_EQ(now.toStdString(), typed.toStdString()) << "was " << old.toStdString();
    }
}

// What an assistive tool writes into a card (a text set through the accessibility
// interface) counts as typed: a locked name keeps its text and says why, and a card that
// enables OK on a change sees this one too and saves it.
TEST_P(RecordsCardsTest, AnAssistiveToolsTextIsKeptOutOfALockedNameAndSavedElsewhere) {
    auto main = start(QStringLiteral("admin"));
    const struct {
        const char* screen;
        const char* list;    // "" for the screen itself
        const char* column;  // the name's column
        bool builtIn;        // the row chosen is a built-in one
    } locked[] = {{"Users", "", "FIO", true},
                  {"TransportType", "", "ZAKAZ_TYPE", true},
                  {"ZakazPlaces", "States", "PLACE_NAME", false}};
    for (const auto& c : locked) {
        SCOPED_TRACE(c.screen);
        main->findAction(QString::fromLatin1(c.screen))->trigger();
        ListFrame* list = *c.list ? main->workFrame->findChild<ListFrame*>(QString::fromLatin1(c.list))
                                  : qobject_cast<ListFrame*>(main->workFrame);
        ASSERT_NE(list, nullptr);
        int row = -1;
        for (int r = 0; r < list->model->rowCount() && row < 0; ++r)
            if (!c.builtIn || list->valueAt(r, "isDefault").asBool())
                row = r;
        ASSERT_GE(row, 0);
        list->MainGrid->setCurrentIndex(list->model->index(row, 0));
        const long long key = list->currentKey();
        const QString old = Q(list->currentValue(c.column));
        QString shown, why;
        bool typedIn = true;
        ui_.dialog = [&](QDialog& d) {
            Activate(&d);
            QLineEdit* field = NameField(d, old, QString::fromLatin1(c.column));
            if (!field)
                return int(QDialog::Rejected);
            why = field->toolTip();
            EXPECT_EQ(field->accessibleDescription(), why);
            QAccessible::queryAccessibleInterface(field)->setText(QAccessible::Value,
                                                                  QStringLiteral("Чужое"));
            field->setFocus(Qt::MouseFocusReason);
            Press(&d, Qt::Key_End);
            Type(&d, QStringLiteral("X"));
            typedIn = field->text().contains(QLatin1Char('X'));
            shown = field->text();
            d.hide();
            return int(QDialog::Rejected);
        };
        QAction* edit = list->action(QStringLiteral("Up"));
        ASSERT_NE(edit, nullptr);
        edit->trigger();
        EXPECT_EQ(shown, old);
        EXPECT_FALSE(typedIn);
        EXPECT_TRUE(why.contains(QStringLiteral("изменить нельзя"))) << why.toStdString();
        list->Refresh();
        ASSERT_TRUE(list->locate(key));
        EXPECT_EQ(Q(list->currentValue(c.column)), old);
    }

    // "Организации (контрагенты)": the changed name enables OK, which saves and closes.
    main->findAction(QStringLiteral("ALegalPerson"))->trigger();
    auto* orgs = qobject_cast<ListFrame*>(main->workFrame);
    ASSERT_NE(orgs, nullptr);
    const long long key = orgs->currentKey();
    bool okEnabled = false, closed = false;
    ui_.dialog = [&](QDialog& d) {
        Activate(&d);
        QLineEdit* name = NameField(d, Q(orgs->currentValue("OrgName")), QStringLiteral("OrgName"));
        if (!name)
            return int(QDialog::Rejected);
        QAccessible::queryAccessibleInterface(name)->setText(QAccessible::Value,
                                                             QStringLiteral("ООО \"Новое\""));
        QAbstractButton* ok = OkOf(d);
        okEnabled = ok && ok->isEnabled();
        if (okEnabled)
            QAccessible::queryAccessibleInterface(ok)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
        // The tool's press is a click drawn out for the eye.
        closed = WaitFor([&] { return !d.isVisible(); }, 2000);
        d.hide();
        return d.result();
    };
    orgs->action(QStringLiteral("Up"))->trigger();
    EXPECT_TRUE(okEnabled);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.back().text.toStdString();
    ASSERT_TRUE(orgs->locate(key));
    EXPECT_EQ(orgs->currentValue("OrgName").asText(), "ООО \"Новое\"");
}

// A new zone is numbered 1 unless the user asks for the next free number: a taken number is
// named while the card is open with the name typed, and "Получить" then saves it.
TEST_P(RecordsCardsTest, ANewZoneOnATakenNumberSaysWhichAndSavesWithTheNextNumber) {
    connectAsAdministrator();
    TFormZone z;
    const long long top = admin()->query("SELECT MAX(UniKey) AS v FROM Zone")["v"].asInt();
    const std::string first =
        admin()->query("SELECT NAMEZONE FROM Zone WHERE UniKey = 1")["NAMEZONE"].asText();
    ASSERT_FALSE(first.empty());
    QString refusal;
    bool stayedOpen = false;
    ui_.dialog = [&](QDialog& d) {
        auto* card = qobject_cast<TFormAddZone*>(&d);
        if (!card)
            return int(QDialog::Rejected);
        Activate(card);
        EXPECT_EQ(card->fields.value("UNIKEY").asInt(), 1);
        card->fields.control("NAMEZONE")->setFocus(Qt::MouseFocusReason);
        Type(card, QStringLiteral("Тест12"));
        Press(card, Qt::Key_Return);
        stayedOpen = card->isVisible();
        refusal = ui_.messages.empty() ? QString() : ui_.messages.back().text;
        card->GetNumber->click();
        card->fields.control("NAMEZONE")->setFocus(Qt::MouseFocusReason);
        Press(card, Qt::Key_Return);
        const int r = card->isVisible() ? int(QDialog::Rejected) : card->result();
        card->hide();
        return r;
    };
    z.Zones->action(QStringLiteral("NewZone"))->trigger();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(refusal, QStringLiteral("Такая зона уже существует !\r\nНомер 1 занят зоной \"") +
                           QString::fromStdString(first) +
                           QStringLiteral("\": введите другой номер или нажмите \"Получить\"."));
    EXPECT_EQ(ui_.messages.size(), 1u) << "nothing refused after the card closed";
    EXPECT_EQ(admin()
                  ->query("SELECT NAMEZONE FROM Zone WHERE UniKey = " + std::to_string(top + 1))["NAMEZONE"]
                  .asText(),
              "Тест12");
    EXPECT_EQ(z.Zones->currentKey(), top + 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordsCardsTest, ::testing::ValuesIn(dorvik::test::AllBackends()),
                         [](const auto& info) { return dorvik::test::BackendName(info.param); });

}  // namespace
}  // namespace dorvik::desktop::test
