// Cars of the service with their transport type and current driver; the car card's
// writes; the drivers allowed to use a car and the driver working on it.
#include "database/procedures/codes/P_Cars.h"
#include "database/procedures/keys.h"
#include "database/procedures/lists.h"
#include "database/procedures/new_records.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Type;
using db::Value;

// The car's main photo is never cleaned up by the photo server's housekeeping while a car
// shows it: one link row per car, for the photo it shows now.
void LinkMainPhoto(ProcContext& p, std::int64_t car, const Value& photo) {
    p.db.exec("DELETE FROM DriverPhotoCarLink WHERE Car = ?", {Value(car)});
    if (!photo.isNull() && photo.asInt() != 0)
        p.db.exec("INSERT INTO DriverPhotoCarLink (DriverPhotoKey, Car) VALUES (?, ?)",
                  {Value(photo.asInt()), Value(car)});
}

// Drivers working on the car see its new description and main photo on the drivers'
// server's next pass.
void TouchDriversOfCar(ProcContext& p, std::int64_t car) {
    p.db.exec(
        "UPDATE DRIVERS SET GOV_NUMBER = (SELECT C.GOV_NUMBER FROM Cars C WHERE C.UniKey = ?), "
        "DriverPhotoKey = COALESCE((SELECT C.DriverPhotoKey FROM Cars C WHERE C.UniKey = ?), 0), DateUpdate "
        "= ? "
        "WHERE Car = ?",
        {Value(car), Value(car), Value(p.now()), Value(car)});
}

void CreateCar(ProcContext& p) {
    db::Recordset id = p.db.query(
        "INSERT INTO Cars (GOV_NUMBER, GOV_NUMBER_Short, TaxiNum, isJunk) VALUES (?, ?, ?, ?) RETURNING "
        "UniKey",
        {Value(p.in("@GOV_NUMBER").asText()), Value(p.in("@GOV_NUMBER_Short").asText()),
         Value(p.in("@TaxiNum").asInt()), Value(p.in("@isJunk").asBool() ? 1 : 0)});
    p.setOut("@UniKey", id.empty() ? Value() : Value(id["UniKey"].asInt()));
}

void SaveCar(ProcContext& p) {
    const std::int64_t car = p.in("@UniKey").asInt();
    const Value photo = p.in("@Photo");
    p.db.exec(
        "UPDATE Cars SET GOV_NUMBER = ?, GOV_NUMBER_Short = ?, TaxiNum = ?, isJunk = ?, CarType = ?, "
        "LegalPerson = ?, "
        "DatePurchase = ?, DriverPhotoKey = ?, LicNumber = ?, AutoGovNumber = ?, LicDateBegin = ?, "
        "LicDateEnd = ?, "
        "AutoColor = ?, AutoModel = ? WHERE UniKey = ?",
        {Value(p.in("@GOV_NUMBER").asText()), Value(p.in("@GOV_NUMBER_Short").asText()),
         Value(p.in("@TaxiNum").asInt()), Value(p.in("@isJunk").asBool() ? 1 : 0),
         KeyOrNull(p.in("@CarType")), KeyOrNull(p.in("@LegalPerson")), p.in("@DatePurchase"),
         KeyOrNull(p.in("@PhotoKey")), p.in("@LicNumber"), p.in("@AutoGovNumber"), p.in("@LicDateBegin"),
         p.in("@LicDateEnd"), KeyOrNull(p.in("@AutoColor")), KeyOrNull(p.in("@AutoModel")), Value(car)});
    // The stored picture is written only when the card sends one.
    if (!photo.isNull())
        p.db.exec("UPDATE Cars SET Photo = ? WHERE UniKey = ?", {Value(photo.asBlob()), Value(car)});
    LinkMainPhoto(p, car, KeyOrNull(p.in("@PhotoKey")));
    TouchDriversOfCar(p, car);
}

void LinkDriver(ProcContext& p) {
    const Value car(p.in("@UniKey").asInt()), driver(p.in("@Driver").asInt());
    if (p.db.query("SELECT 1 FROM DriverCarLink WHERE Driver = ? AND Car = ?", {driver, car}).empty())
        p.db.exec("INSERT INTO DriverCarLink (Driver, Car) VALUES (?, ?)", {driver, car});
}

void UnlinkDriver(ProcContext& p) {
    p.db.exec("DELETE FROM DriverCarLink WHERE Driver = ? AND Car = ?",
              {Value(p.in("@Driver").asInt()), Value(p.in("@UniKey").asInt())});
}

// The driver starts working on the car: whoever else had it loses it and the call signs
// that went with it, and the driver takes the car's default call sign from now on.
void AssignCar(ProcContext& p) {
    const std::int64_t car = p.in("@UniKey").asInt();
    const std::int64_t driver = p.in("@Driver").asInt();
    db::Recordset c = p.db.query(
        "SELECT TaxiNum, GOV_NUMBER, CarType, DriverPhotoKey FROM Cars WHERE UniKey = ?", {Value(car)});
    if (c.empty())
        return;
    LinkDriver(p);
    const Value now(p.now());
    p.db.exec(
        "UPDATE TAXI_DR SET DATEOUT = ? WHERE Car = ? AND DRIVER <> ? AND (DATEOUT IS NULL OR DATEOUT > ?)",
        {now, Value(car), Value(driver), now});
    p.db.exec(
        "UPDATE DRIVERS SET Car = 0, GOV_NUMBER = '', DriverPhotoKey = 0, DateUpdate = ? WHERE Car = ? AND "
        "UniKey <> ?",
        {now, Value(car), Value(driver)});
    p.db.exec("UPDATE TAXI_DR SET DATEOUT = ? WHERE DRIVER = ? AND (DATEOUT IS NULL OR DATEOUT > ?)",
              {now, Value(driver), now});
    const std::int64_t taxi = c["TaxiNum"].asInt();
    if (taxi > 0) {
        p.db.exec("INSERT INTO TAXI_DR (DRIVER, Car, TAXI, DATEIN) VALUES (?, ?, ?, ?)",
                  {Value(driver), Value(car), Value(taxi), now});
        p.db.exec("UPDATE DRIVERS SET TaxiNum = ? WHERE UniKey = ?", {Value(taxi), Value(driver)});
    }
    if (!c["CarType"].isNull() && c["CarType"].asInt() != 0)
        p.db.exec("UPDATE DRIVERS SET CarType = ? WHERE UniKey = ?",
                  {Value(c["CarType"].asInt()), Value(driver)});
    p.db.exec(
        "UPDATE DRIVERS SET Car = ?, GOV_NUMBER = ?, DriverPhotoKey = ?, DateUpdate = ? WHERE UniKey = ?",
        {Value(car), Value(c["GOV_NUMBER"].asText()), Value(c["DriverPhotoKey"].asInt()), now,
         Value(driver)});
    p.db.exec("UPDATE Cars SET Driver = ? WHERE UniKey = ?", {Value(driver), Value(car)});
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_Cars::List:
            // The driver's name comes from a sub-query, so that the filter's bare column
            // names (TaxiNum, GOV_NUMBER, CarType) mean the car's own.
            SelectList(p,
                       "SELECT CC.UniKey, CC.isJunk AS IsJunk, CC.TaxiNum, CC.GOV_NUMBER, ZT.ZAKAZ_TYPE, "
                       "(SELECT D.FA || ' ' || D.IM || ' ' || D.OT FROM DRIVERS D WHERE D.UniKey = "
                       "CC.Driver) AS FIO, "
                       "CC.DatePurchase, CC.CarType, CC.LegalPerson, CC.GOV_NUMBER_Short, "
                       "(SELECT L.OrgName FROM LegalPerson L WHERE L.UniKey = CC.LegalPerson) AS OrgName "
                       "FROM Cars CC LEFT JOIN ZAKAZ_TYPE ZT ON ZT.UniKey = CC.CarType WHERE 1=1",
                       "CC.GOV_NUMBER");
            return;
        case proc::P_Cars::Create:
            CreateCar(p);
            return;
        case proc::P_Cars::Save:
            SaveCar(p);
            return;
        case proc::P_Cars::Delete:  // the car with its links, requirements, phrases and main-photo link; its
                                    // drivers lose it
            DropNewRecord(p, NewRecord::Car, p.in("@UniKey").asInt());
            return;
        case proc::P_Cars::OfDriver:
            // The driver's current car and the call sign last used with it (0 when none).
            p.setResult(
                p.db.query("SELECT CC.UniKey, CC.isJunk AS IsJunk, CC.TaxiNum, CC.GOV_NUMBER, ZT.ZAKAZ_TYPE, "
                           "COALESCE((SELECT T.TAXI FROM TAXI_DR T WHERE T.Car = CC.UniKey "
                           "ORDER BY T.DATEIN DESC, T.UniKey DESC LIMIT 1), 0) AS Taxi "
                           "FROM DRIVERS D JOIN Cars CC ON CC.UniKey = D.Car LEFT JOIN ZAKAZ_TYPE ZT ON "
                           "ZT.UniKey = CC.CarType "
                           "WHERE D.UniKey = ?",
                           {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_Cars::LinkDriver:
            LinkDriver(p);
            return;
        case proc::P_Cars::UnlinkDriver:
            UnlinkDriver(p);
            return;
        case proc::P_Cars::Assign:
            AssignCar(p);
            return;
        case proc::P_Cars::One:
            p.setResult(
                p.db.query("SELECT UniKey, GOV_NUMBER, GOV_NUMBER_Short, TaxiNum, isJunk, CarType, "
                           "DatePurchase, LegalPerson, Driver, "
                           "DriverPhotoKey, AutoColor, AutoModel, LicNumber, AutoGovNumber, LicDateBegin, "
                           "LicDateEnd, Photo "
                           "FROM Cars WHERE UniKey = ?",
                           {Value(p.in("@UniKey").asInt())}));
            return;
        case proc::P_Cars::DriverCars:  // which cars each driver may use
            p.setResult(p.db.query("SELECT Driver, Car FROM DriverCarLink ORDER BY UniKey"));
            return;
        case proc::P_Cars::Choose:  // a driver chose one of his cars in the application
            if (p.db.query("SELECT 1 FROM DriverCarLink WHERE Driver = ? AND Car = ?",
                           {Value(p.in("@Driver").asInt()), Value(p.in("@UniKey").asInt())})
                    .empty())
                return;
            AssignCar(p);
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_Cars",
     ListParams({{"@GOV_NUMBER", Type::Text},
                 {"@GOV_NUMBER_Short", Type::Text},
                 {"@TaxiNum", Type::Int},
                 {"@isJunk", Type::Bool},
                 {"@CarType", Type::Int},
                 {"@LegalPerson", Type::Int},
                 {"@DatePurchase", Type::DateTime},
                 {"@Photo", Type::Blob},
                 {"@PhotoKey", Type::Int},
                 {"@LicNumber", Type::Text},
                 {"@AutoGovNumber", Type::Text},
                 {"@LicDateBegin", Type::DateTime},
                 {"@LicDateEnd", Type::DateTime},
                 {"@AutoColor", Type::Int},
                 {"@AutoModel", Type::Int},
                 {"@Driver", Type::Int}}),
     Body,
     db::Codes{
         .reads = {proc::P_Cars::List, proc::P_Cars::OfDriver, proc::P_Cars::One, proc::P_Cars::DriverCars},
         .writes = {proc::P_Cars::Create, proc::P_Cars::Save, proc::P_Cars::Delete, proc::P_Cars::LinkDriver,
                    proc::P_Cars::UnlinkDriver, proc::P_Cars::Assign, proc::P_Cars::Choose}}}};

}  // namespace
}  // namespace dorvik::procedures
