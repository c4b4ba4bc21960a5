/*
 * Lists the sessions open on the database server, ends one on request, and runs the purge of old
 * data up to a chosen date. The session list is read and a session is ended through the same
 * procedure, told apart by the @R code, and the list is read again after an end request. The purge
 * window gathers its choices in FieldCard fields; accepting it calls Run, which asks for
 * confirmation and then sends the values in one P_clear_database call under a wait cursor.
 */
#include "desktop/admin/sessions.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <cmath>

#include "database/procedures/codes/P_CashIn.h"
#include "database/procedures/codes/P_CashTypes.h"
#include "database/procedures/codes/P_exec_connections.h"
#include "desktop/admin/admin_common.h"
#include "desktop/core/base/ui.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/session.h"
#include "desktop/core/settings/server_settings.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

namespace {
using K = FieldKind;
using V = db::Value;
}  // namespace

TFrameServerSessions::TFrameServerSessions(QWidget* parent) : ListFrame(parent) {
    setObjectName(QStringLiteral("FrameServerSessions"));
    logName = QStringLiteral("TFrameServerSessions");
    procedure = "P_exec_connections";
    listCode = proc::P_exec_connections::Sessions;
    // Sorted by employee and login, whatever a title click asks.
    defaultOrder = QStringLiteral(" ORDER BY FIO, LoginN");
    // The first string of an entry names a field of the procedure's answer; KillExecute reads SPID
    // by the same name. The columns come before applyWidths, which carries their widths to the
    // grid.
    model->setColumns({{"SPID", QStringLiteral("SPID"), 60},
                       {"FIO", QStringLiteral("Сотрудник"), 220},
                       {"LoginN", QStringLiteral("Имя входа"), 120},
                       {"HostName", QStringLiteral("Имя компьютера"), 140},
                       {"DBName", QStringLiteral("База данных"), 160},
                       {"Command", QStringLiteral("Выполняемая команда"), 300}});
    model->applyWidths(MainGrid);
    MainGrid->horizontalHeader()->setSectionsClickable(false);
    // SessionKill is also the name of the right that KillExecute checks, so the two strings have
    // to change together.
    addAction(QStringLiteral("Kill"), QStringLiteral("Завершить"), QStringLiteral("SessionKill"), true,
              [this] { KillExecute(); })
        ->setToolTip(QStringLiteral("Завершить сессию пользователя"));
}

// The constructor reads no rows; this makes the first read, after the rights have been applied to
// the actions.
void TFrameServerSessions::InitFrame() {
    applyRights();
    Refresh();
}

// No confirmation is asked here. With an empty list there is no current row to take a SPID from,
// so that case leaves before the right is checked.
void TFrameServerSessions::KillExecute() {
    if (model->recordset().empty())
        return;
    // The right is asked when the session is to end, not only when the screen opened.
    if (!Session().CheckRight(QStringLiteral("SessionKill"), QStringLiteral("Enabled"))) {
        UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Нет прав на завершение сессий."), Ui::Warning, Ui::Ok);
        return;
    }
    // The procedure that fills the list also ends sessions; EndSession in @R selects that branch,
    // and @SPID comes from the current row.
    db::Call c(procedure);
    c.set("@R", proc::P_exec_connections::EndSession).set("@SPID", currentValue("SPID"));
    AdminExecute(c, this, logName + QStringLiteral(".Kill"), QStringLiteral("Предупреждение"));
    // The result of AdminExecute is not looked at, so the list is read again after a failed
    // request too.
    Refresh();
}

// ---- clean-up ----

db::DateTime TFormClearDatabase::DefaultDate(const db::DateTime& today) {
    int y, mo, d, h, mi, s;
    today.ToCivil(y, mo, d, h, mi, s);
    // January has to step back into the previous year: 17 January 2024 gives month 0, which
    // becomes 12 with year 2023, so the result is 1 December 2023.
    if (--mo == 0) {
        mo = 12;
        --y;
    }
    // The day is fixed at 1, so a long month followed back to a short one cannot give an
    // impossible date: 31 March 2024 becomes 1 February 2024.
    return db::DateTime::FromCivil(y, mo, 1);
}

TFormClearDatabase::TFormClearDatabase(QWidget* parent) : FieldCard(QStringLiteral("Чистка БД"), parent) {
    setObjectName(QStringLiteral("FormClearDatabase"));
    setHeading(QStringLiteral("Удаление старых данных"));
    const QString kinds = QStringLiteral("Что удалять"), cash = QStringLiteral("Касса и операция.");
    // The fourth item is the group a field is drawn in, and an empty one leaves it outside both
    // groups. Run names the fields it sends one by one, so a check added here reaches the
    // procedure only when it is added there as well.
    addFields(
        {{"isBase", K::Check, QStringLiteral("заказы"), kinds, V(true)},
         {"isCashIn", K::Check, QStringLiteral("операции по водителям (журнал операций)"), kinds, V(true)},
         {"isDriverOnlineHistory", K::Check, QStringLiteral("журнал действий водителей"), kinds, V(true)},
         {"isDriverJournal", K::Check, QStringLiteral("выходы/уходы водителей на линию"), kinds, V(true)},
         {"isSMS", K::Check, QStringLiteral("SMS"), kinds, V(true)},
         {"isPhoneHistory", K::Check, QStringLiteral("журнал звонков"), kinds, V(true)},
         {"isDriverMessages", K::Check, QStringLiteral("переписка водителей"), kinds, V(true)},
         {"isPhoneHistoryAutoRobot", K::Check, QStringLiteral("журнал звонков/заданий аудио робота"), kinds,
          V(true)},
         {"isQIWI", K::Check, QStringLiteral("платежи с терминалов"), kinds, V(false)},
         {"isZoneRangeJournal", K::Check, QStringLiteral("журнал изменения цен между зонами"), kinds,
          V(true)},
         {"isBaseNoDriver", K::Check, QStringLiteral("заказы, в которых нет водителей"), kinds, V(true)},
         {"isBaseClearing", K::Check, QStringLiteral("баланс юр.лиц по удаляемым заказам"), kinds, V(true)},
         {"DriverTaksaCash", K::Lookup, QStringLiteral("Касса (по умолчанию):"), cash},
         {"DriverTaksaCashIn", K::Lookup, QStringLiteral("Операция (по умолчанию):"), cash},
         {"DateEnd", K::Date, QStringLiteral("Дата, до которой сделать чистку:"), QString()},
         {"RowsPackSize", K::Number,
          QStringLiteral("размер пачки строк для удаления (влияет на замедление работы операторов)"),
          QString(), V(10000.0)},
         {"isRestorePhoneStat", K::Check,
          QStringLiteral("восстановление статистики по телефонным номерам (медленнее)"), QString(),
          V(false)}});
    setDefaults();
    auto* warn = new QLabel(QStringLiteral("Перед чисткой сделайте резервную копию базы данных!"), this);
    warn->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    form(QString())->insertRow(0, warn);
    form(cash)->insertRow(
        0, new QLabel(QStringLiteral("Балансы водителей восстанавливаются через журнал кассовых "
                                     "операций:\nвыберите кассу и тип операции для этого."),
                      this));
    form(kinds)->addRow(
        new QLabel(QStringLiteral("Будут удалены все данные до указанной даты. Скорость зависит от "
                                  "сервера и объема данных;\nсоветуем сначала проверить чистку на "
                                  "тестовой базе и сверить балансы водителей."),
                   this));
    setValue("DateEnd", db::Value(DefaultDate(db::Now())));
    // Both lookups are loaded before a value is chosen for them below, because the chosen values
    // are UNIKEY keys of these rows.
    setLookup("DriverTaksaCashIn",
              AdminOpen(db::Call("P_CashIn").set("@R", proc::P_CashIn::Types),
                        QStringLiteral("TFormClearDatabase")),
              "UNIKEY", "CashInName");
    setLookup("DriverTaksaCash",
              AdminOpen(db::Call("P_CashTypes").set("@R", proc::P_CashTypes::List),
                        QStringLiteral("TFormClearDatabase")),
              "UNIKEY", "CashName");
    setValue("DriverTaksaCash", db::Value(1));
    setValue("DriverTaksaCashIn", db::Value(5));
    onAccept = [this] {
        Run();
        return true;
    };
}

// Returns false both when the user declines and when the call fails; true means that Guard
// reported success.
bool TFormClearDatabase::Run() {
    if (UiService().message(this, QStringLiteral("Предупреждение"),
                            QStringLiteral("Произвести очистку базы данных?") + QStringLiteral("\r\n") +
                                QStringLiteral("Может занять длительное время."),
                            Ui::Question, Ui::YesNo) != Ui::Yes)
        return false;
    // Qt keeps override cursors on a stack, so this call is paired with the restore below. A
    // return placed between the two would leave the wait cursor on the whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    db::Call c("P_clear_database");
    bind(c, {"isBase", "isCashIn", "isDriverOnlineHistory", "isDriverJournal", "isSMS", "isPhoneHistory",
             "isDriverMessages", "isPhoneHistoryAutoRobot", "isQIWI", "isZoneRangeJournal", "isBaseNoDriver",
             "isBaseClearing", "DriverTaksaCash", "DriverTaksaCashIn"});
    c.set("@User", Session().user.CurrentUserUniKey).set("@DateEnd", value("DateEnd"));
    // The field holds a floating-point number, while the pack size is sent whole; the fraction is
    // cut, not rounded, so 2500.9 goes as 2500.
    c.set("@RowsPackSize", static_cast<long long>(std::trunc(value("RowsPackSize").asDouble())));
    c.set("@isRestorePhoneStat", value("isRestorePhoneStat"));
    const bool ok = DbLink().Guard(QStringLiteral("TFormClearDatabase.OK"), [&] {
        // The limit is set before the execute it is meant for, and is never below 1: a setting of
        // 0 or -5 gives 1, while 600 stays 600.
        DbLink().conn().setCommandTimeout(std::max(1, Server().CurrentCommandTimeOut));
        DbLink().conn().execute(c);
    });
    QApplication::restoreOverrideCursor();
    return ok;
}

}  // namespace dorvik::desktop
