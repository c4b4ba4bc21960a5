/*
 * Builds the list frames used for picking a record, such as a driver or a rate. One table holds
 * what differs between them, and NewPickFrame copies the matching row into a fresh ListFrame, so a
 * new list needs a PickList value and a row here, not a class of its own.
 */
#include "desktop/core/data/pick_frames.h"

namespace dorvik::desktop {

namespace {

struct PickDecl {
    PickList list;
    const char* name;       // the frame's class name
    const char* procedure;
    int listCode;
    // The clause starts with a blank so that it can follow other query text; an empty string means
    // no order is given.
    const char* defaultOrder;
    std::vector<GridColumn> columns;
};

const std::vector<PickDecl>& Decls() {
    // Built once, on the first call, and then shared by all frames, so the rows stay constant.
    static const std::vector<PickDecl> decls{
        {PickList::Drivers, "TFrameDrivers", "P_DRIVERS", 1, " ORDER BY TaxiNum",
         {{"TaxiNum", QStringLiteral("Позывной"), 70}, {"FA", QStringLiteral("Фамилия"), 140},
          {"IM", QStringLiteral("Имя"), 110}, {"OT", QStringLiteral("Отчество"), 110},
          {"GOV_NUMBER", QStringLiteral("Гос. номер"), 90}}},
        {PickList::VIP, "TFrameVIP", "vip_up", 1, " ORDER BY FIO",
         {{"FIO", QStringLiteral("Клиент"), 220}, {"TEL", QStringLiteral("Телефон"), 120},
          {"Discount", QStringLiteral("Скидка, %"), 80}}},
        {PickList::Users, "TFrameUsers", "user_up", 1, " ORDER BY FIO",
         {{"FIO", QStringLiteral("Сотрудник"), 240}, {"UserName", QStringLiteral("Логин"), 120},
          {"ProfileName", QStringLiteral("Профиль"), 140}}},
        {PickList::TransportTypes, "TFrameTransportType", "P_ZakazType", 1, " ORDER BY Pos",
         {{"ZakazTypeName", QStringLiteral("Тип транспортного средства"), 260}}},
        {PickList::Rates, "TFrameRates", "P_Rates", 1, " ORDER BY RateName",
         {{"RateName", QStringLiteral("Тариф"), 240}, {"isEnabled", QStringLiteral("Используется"), 90}}},
        {PickList::TaxiServices, "TFrameLPSrc", "P_LPSrc", 1, " ORDER BY LPSrcName",
         {{"TaxiName", QStringLiteral("Служба такси"), 260}, {"isEnabled", QStringLiteral("Используется"), 90}}},
        {PickList::GeoRegions, "TFrameGeoRegions", "zone_up", 11, "",
         {{"RegionName", QStringLiteral("Наименование"), 260}}},
    };
    return decls;
}

}  // namespace

// The caller gets a new frame under the given parent on every call, or null for a list that has no
// row in the table.
ListFrame* NewPickFrame(PickList list, QWidget* parent) {
    for (const PickDecl& d : Decls()) {
        if (d.list != list) continue;
        auto* f = new ListFrame(parent);
        // The leading "T" is dropped, so "TFrameDrivers" becomes "FrameDrivers", while logName
        // keeps the full name. The grid key below is taken from the short form, so renaming a row
        // changes that key too.
        f->setObjectName(QString::fromLatin1(d.name).mid(1));
        f->logName = QString::fromLatin1(d.name);
        f->procedure = d.procedure;
        f->listCode = d.listCode;
        f->defaultOrder = QString::fromLatin1(d.defaultOrder);
        f->model->setColumns(d.columns);
        // The widths come from the columns, so the columns must be set first.
        f->model->applyWidths(f->MainGrid);
        f->gridFormKey = f->objectName();
        return f;
    }
    return nullptr;
}

}  // namespace dorvik::desktop
