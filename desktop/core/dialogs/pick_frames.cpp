/*
 * Builds ready-configured list frames from a static table with one entry per PickList value.
 * Decls() holds the procedure, list code, order and columns of each list; NewPickFrame() finds the
 * entry, copies its settings into a new ListFrame and passes the columns on to the frame's model
 * and grid. Nothing here calls Refresh(), so loading the rows is left to the caller. A new
 * PickList value needs its own entry in the table, since NewPickFrame() returns nullptr without
 * one.
 */
#include "desktop/core/dialogs/pick_frames.h"

#include "database/procedures/codes/P_Cars.h"
#include "database/procedures/codes/P_DRIVERS.h"
#include "database/procedures/codes/P_DriverCardLog.h"
#include "database/procedures/codes/P_FINE.h"
#include "database/procedures/codes/P_LPSrc.h"
#include "database/procedures/codes/P_OtherServices.h"
#include "database/procedures/codes/P_Rates.h"
#include "database/procedures/codes/P_ZakazType.h"
#include "database/procedures/codes/user_up.h"
#include "database/procedures/codes/zone_up.h"

namespace dorvik::desktop {

namespace {

// One list described as data. The pointers refer to string literals, so an entry can live as long
// as the program and owns nothing but its columns.
struct PickDecl {
    PickList list;
    const char* name;  // the frame's class name
    const char* procedure;
    // Goes with the procedure and comes from that procedure's own constants: Regions for zone_up,
    // List for the others.
    int listCode;
    // A whole ORDER BY clause with its leading space, or an empty string. A qualified name such as
    // CC.GOV_NUMBER resolves only while the list's query defines that alias.
    const char* defaultOrder;
    std::vector<GridColumn> columns;
};

const std::vector<PickDecl>& Decls() {
    // Built once, on the first call, and shared by all later ones. It stays const: NewPickFrame()
    // changes only its own copy of the columns.
    static const std::vector<PickDecl> decls{
        {PickList::Drivers,
         "TFrameDrivers",
         "P_DRIVERS",
         proc::P_DRIVERS::List,
         " ORDER BY TaxiNum",
         {{"TaxiNum", QStringLiteral("Позывной"), 70},
          {"FA", QStringLiteral("Фамилия"), 140},
          {"IM", QStringLiteral("Имя"), 110},
          {"OT", QStringLiteral("Отчество"), 110},
          {"GOV_NUMBER", QStringLiteral("Гос. номер"), 90}}},
        {PickList::Users,
         "TFrameUsers",
         "user_up",
         proc::user_up::List,
         " ORDER BY FIO",
         {{"FIO", QStringLiteral("Сотрудник"), 240},
          {"UserName", QStringLiteral("Логин"), 120},
          {"ProfileName", QStringLiteral("Профиль"), 140}}},
        {PickList::TransportTypes,
         "TFrameTransportType",
         "P_ZakazType",
         proc::P_ZakazType::List,
         " ORDER BY Pos",
         {{"ZakazTypeName", QStringLiteral("Тип транспортного средства"), 260}}},
        {PickList::Rates,
         "TFrameRates",
         "P_Rates",
         proc::P_Rates::List,
         " ORDER BY RateName",
         {{"RateName", QStringLiteral("Тариф"), 240}, {"isEnabled", QStringLiteral("Используется"), 90}}},
        {PickList::TaxiServices,
         "TFrameLPSrc",
         "P_LPSrc",
         proc::P_LPSrc::List,
         " ORDER BY LPSrcName",
         {{"TaxiName", QStringLiteral("Служба такси"), 260},
          {"isEnabled", QStringLiteral("Используется"), 90}}},
        {PickList::GeoRegions,
         "TFrameGeoRegions",
         "zone_up",
         proc::zone_up::Regions,
         "",
         {{"NameGeoRegion", QStringLiteral("Наименование"), 260}}},
        {PickList::Fines,
         "TFrameFine",
         "P_FINE",
         proc::P_FINE::List,
         " ORDER BY FINETYPE",
         {{"isEnabled", QStringLiteral("-"), 16},
          {"FineTypeName", QStringLiteral("Тип"), 160},
          {"FineName", QStringLiteral("Наименование штрафа"), 200},
          {"Price", QStringLiteral("Цена штрафа"), 90}}},
        {PickList::OtherServices,
         "TFrameOtherServices",
         "P_OtherServices",
         proc::P_OtherServices::List,
         " ORDER BY sss.ServiceName",
         {{"ServiceName", QStringLiteral("Наименование услуги"), 220},
          {"Price", QStringLiteral("Цена"), 70, Qt::AlignRight | Qt::AlignVCenter},
          {"PercentPrice", QStringLiteral("Процент"), 70}}},
        {PickList::Cars,
         "TFrameCars",
         "P_Cars",
         proc::P_Cars::List,
         " ORDER BY CC.GOV_NUMBER",
         {{"IsJunk", QStringLiteral("С"), 24},
          {"GOV_NUMBER", QStringLiteral("Транспортное средство"), 220},
          {"TaxiNum", QStringLiteral("Позывной"), 70},
          {"ZAKAZ_TYPE", QStringLiteral("Тип"), 140},
          {"FIO", QStringLiteral("Водитель"), 220}}},
        {PickList::DriverCardLog,
         "TFrameDriverCardLog",
         "P_DriverCardLog",
         proc::P_DriverCardLog::List,
         " ORDER BY L.UpdateDate DESC",
         {{"UpdateDate", QStringLiteral("Дата изменения"), 130},
          {"FIO", QStringLiteral("Сотрудник"), 200},
          {"Comment", QStringLiteral("Изменения"), 500}}},
    };
    return decls;
}

}  // namespace

ListFrame* NewPickFrame(PickList list, QWidget* parent) {
    for (const PickDecl& d : Decls()) {
        if (d.list != list)
            continue;
        auto* f = new ListFrame(parent);
        // Drops the leading T: "TFrameDrivers" gives the object name "FrameDrivers", while logName
        // keeps the full name.
        f->setObjectName(QString::fromLatin1(d.name).mid(1));
        f->logName = QString::fromLatin1(d.name);
        f->procedure = d.procedure;
        f->listCode = d.listCode;
        f->defaultOrder = QString::fromLatin1(d.defaultOrder);
        std::vector<GridColumn> columns = d.columns;
        // A column with one of these four field names is marked in whichever list it occurs:
        // IsJunk in Cars, isEnabled in Rates, Fines and TaxiServices.
        for (GridColumn& c : columns)
            c.mark = c.field == "isEnabled" || c.field == "IsOwnOrg" || c.field == "IsJunk" ||
                     c.field == "IsDefault";
        f->model->setColumns(std::move(columns));
        // Comes after setColumns(), because the widths belong to the columns the model has just
        // received.
        f->model->applyWidths(f->MainGrid);
        // Takes the object name as its argument, so the name has to be set by now.
        f->useGridLayout(f->objectName(), QString());
        return f;
    }
    return nullptr;
}

}  // namespace dorvik::desktop
