// The address utility's statements: streets and houses imported from the street
// classifier, house coordinates, zone binding of streets and houses, and the clean-up of
// old photo and recording rows. Every name and key arrives as a bound value.
#include <string>

#include "database/procedures/codes/P_AddrTool.h"
#include "database/procedures/lists.h"
#include "platform/db/catalogue.h"

namespace dorvik::procedures {
namespace {

using db::ProcContext;
using db::Recordset;
using db::Transaction;
using db::Type;
using db::Value;

constexpr std::size_t kStreetNameChars = 32;

// The first `chars` characters of a UTF-8 text.
std::string CutUtf8(const std::string& text, std::size_t chars) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == chars)
                return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

// A street of the classifier: found under the name it is stored with (cut to 32
// characters, any case) in the given zone, or in any zone without one; created in the
// zone when it is missing there. KEY is the street found, NEWKEY the street created.
void FindOrAddStreet(ProcContext& p) {
    const std::string name = CutUtf8(p.in("@Name").asText(), kStreetNameChars);
    const Value zone = KeyOrNull(p.in("@Zone"));
    Select street{"SELECT UniKey FROM COD_STREET WHERE ulower(NAME_STREET) = ulower(?)", {Value(name)}};
    street.andIf("Zone = ?", zone);
    Transaction tx(p.db);
    Recordset found = p.db.query(street.sql + " ORDER BY UniKey LIMIT 1", street.args);
    Recordset out({"KEY", "NEWKEY"});
    if (!found.empty()) {
        out.addRow({Value(found["UniKey"].asInt()), Value(0)});
    } else if (zone.isNull()) {
        out.addRow({Value(0), Value(0)});
    } else {
        Recordset added = p.db.query(
            "INSERT INTO COD_STREET (NAME_STREET, Zone, GeoRegion, POST_INDEX, Patterns, Parity, AddSum) "
            "VALUES (?, ?, COALESCE((SELECT GeoRegion FROM Zone WHERE UniKey = ?), 0), NULL, '*', 0, 0) "
            "RETURNING UniKey",
            {Value(name), zone, zone});
        out.addRow({Value(0), Value(added["UniKey"].asInt())});
    }
    tx.commit();
    p.setResult(std::move(out));
}

// One house number of a street, unless the street has it already; RES counts the insert.
void AddHouse(ProcContext& p) {
    const Value street(p.in("@Street").asInt());
    const Value house(p.in("@House").asText());
    Transaction tx(p.db);
    const bool present =
        !p.db.query("SELECT UniKey FROM COD_HOUSE WHERE Street = ? AND ulower(House) = ulower(?) LIMIT 1",
                    {street, house})
             .empty();
    if (!present)
        p.db.exec("INSERT INTO COD_HOUSE (House, Street) VALUES (?, ?)", {house, street});
    tx.commit();
    Recordset out({"RES"});
    out.addRow({Value(present ? 0 : 1)});
    p.setResult(std::move(out));
}

// Houses still without coordinates, with the city they are looked up in: the office's one
// city in single-city mode, else the geo region of the zone of the house's street.
void HousesWithoutCoordinates(ProcContext& p) {
    Recordset props = p.db.query("SELECT IsSingleCity, SINGLE_CITY_NAME FROM PROPERTIES LIMIT 1");
    const bool single = !props.empty() && props["IsSingleCity"].asBool();
    const std::string singleName = props.empty() ? std::string() : props["SINGLE_CITY_NAME"].asText();
    Recordset rs = p.db.query(
        "SELECT CH.UniKey, CH.House AS HOUSE, CS.NAME_STREET, GR.NameGeoRegion AS CityName FROM COD_HOUSE CH "
        "LEFT JOIN COD_STREET CS ON CS.UniKey = CH.Street LEFT JOIN Zone z ON z.UniKey = CS.Zone "
        "LEFT JOIN GeoRegions GR ON GR.UniKey = z.GeoRegion "
        "WHERE COALESCE(CH.lat, 0) = 0 AND LENGTH(CH.House) > 0 ORDER BY CH.UniKey");
    if (single) {
        const int city = rs.columnIndex("CityName");
        for (std::size_t i = 0; i < rs.recordCount(); ++i) rs.row(i)[city] = Value(singleName);
    }
    p.setResult(std::move(rs));
}

void SetHouseCoordinates(ProcContext& p) {
    p.db.exec(
        "UPDATE COD_HOUSE SET lat = ?, lon = ? WHERE UniKey = ?",
        {Value(p.in("@lat").asDouble()), Value(p.in("@lon").asDouble()), Value(p.in("@UniKey").asInt())});
}

// Houses with coordinates and the zone of their street (0: none).
void HousesWithCoordinates(ProcContext& p) {
    p.setResult(p.db.query(
        "SELECT CH.UniKey, CH.House AS HOUSE, CS.NAME_STREET, CH.lat, CH.lon, COALESCE(CS.Zone, 0) AS Zone "
        "FROM COD_HOUSE CH LEFT JOIN COD_STREET CS ON CS.UniKey = CH.Street "
        "WHERE COALESCE(CH.lat, 0) <> 0 AND LENGTH(CH.House) > 0 ORDER BY CH.UniKey"));
}

// A house that lies in another zone than its street moves to the street's copy in that
// zone: the copy made for an earlier house of the street when there is one (same name,
// post index, patterns, parity, surcharge and alternative name), else a new copy.
void MoveHouseToZone(ProcContext& p) {
    const Value house(p.in("@UniKey").asInt());
    const Value zone(p.in("@Zone").asInt());
    Transaction tx(p.db);
    Recordset street = p.db.query(
        "SELECT NAME_STREET, GeoRegion, POST_INDEX, Patterns, Parity, AddSum, alternative_name FROM "
        "COD_STREET "
        "WHERE UniKey IN (SELECT Street FROM COD_HOUSE WHERE UniKey = ?)",
        {house});
    if (street.empty())
        return;
    const std::vector<Value> same{street["NAME_STREET"], street["POST_INDEX"], street["Patterns"],
                                  street["Parity"],      street["AddSum"],     street["alternative_name"]};
    std::vector<Value> args = same;
    args.push_back(zone);
    Recordset copy = p.db.query(
        "SELECT UniKey FROM COD_STREET WHERE NAME_STREET IS NOT DISTINCT FROM ? AND POST_INDEX IS NOT "
        "DISTINCT FROM ? "
        "AND Patterns IS NOT DISTINCT FROM ? AND Parity IS NOT DISTINCT FROM ? AND AddSum IS NOT DISTINCT "
        "FROM ? "
        "AND alternative_name IS NOT DISTINCT FROM ? AND Zone = ? ORDER BY UniKey LIMIT 1",
        args);
    std::int64_t target = 0;
    if (!copy.empty()) {
        target = copy["UniKey"].asInt();
    } else {
        args = same;
        args.push_back(zone);
        args.push_back(street["GeoRegion"]);
        target = p.db.query(
                         "INSERT INTO COD_STREET (NAME_STREET, POST_INDEX, Patterns, Parity, AddSum, "
                         "alternative_name, "
                         "Zone, GeoRegion) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING UniKey",
                         args)["UniKey"]
                     .asInt();
    }
    p.db.exec("UPDATE COD_HOUSE SET Street = ? WHERE UniKey = ?", {Value(target), house});
    tx.commit();
}

// A street without a zone takes the zone of its house, with all its other houses.
void BindStreetOfHouse(ProcContext& p) {
    p.db.exec(
        "UPDATE COD_STREET SET Zone = ? WHERE UniKey IN (SELECT Street FROM COD_HOUSE WHERE UniKey = ?)",
        {Value(p.in("@Zone").asInt()), Value(p.in("@UniKey").asInt())});
}

// Photos of the period not shown as a car's picture, and recordings of the period.
void OldPhotos(ProcContext& p) {
    p.setResult(p.db.query(
        "SELECT DP.UniKeyPhoto AS UniKey, DP.Path FROM DriversPhoto DP WHERE DP.CreateDatePhoto >= ? "
        "AND DP.CreateDatePhoto <= ? AND NOT EXISTS (SELECT 1 FROM DriverPhotoCarLink L "
        "WHERE L.DriverPhotoKey = DP.UniKeyPhoto) ORDER BY DP.UniKeyPhoto",
        {Value(p.in("@DateFrom").asDateTime()), Value(p.in("@DateTo").asDateTime())}));
}

void OldRecordings(ProcContext& p) {
    p.setResult(
        p.db.query("SELECT PH.UniKey, PH.FileName AS Path FROM PhoneHistory PH WHERE PH.DateOfCall >= ? "
                   "AND PH.DateOfCall <= ? AND PH.FileName IS NOT NULL ORDER BY PH.UniKey",
                   {Value(p.in("@DateFrom").asDateTime()), Value(p.in("@DateTo").asDateTime())}));
}

void Body(ProcContext& p) {
    switch (p.R()) {
        case proc::P_AddrTool::FindOrAddStreet:
            FindOrAddStreet(p);
            return;
        case proc::P_AddrTool::AddHouse:
            AddHouse(p);
            return;
        case proc::P_AddrTool::HousesWithoutCoordinates:
            HousesWithoutCoordinates(p);
            return;
        case proc::P_AddrTool::SetHouseCoordinates:
            SetHouseCoordinates(p);
            return;
        case proc::P_AddrTool::HousesWithCoordinates:
            HousesWithCoordinates(p);
            return;
        case proc::P_AddrTool::MoveHouseToZone:
            MoveHouseToZone(p);
            return;
        case proc::P_AddrTool::BindStreetOfHouse:
            BindStreetOfHouse(p);
            return;
        case proc::P_AddrTool::OldPhotos:
            OldPhotos(p);
            return;
        case proc::P_AddrTool::OldRecordings:
            OldRecordings(p);
            return;
        case proc::P_AddrTool::DeletePhoto:
            p.db.exec("DELETE FROM DriversPhoto WHERE UniKeyPhoto = ?", {Value(p.in("@UniKey").asInt())});
            return;
        case proc::P_AddrTool::DeleteRecording:
            p.db.exec("DELETE FROM PhoneHistory WHERE UniKey = ?", {Value(p.in("@UniKey").asInt())});
            return;
        default:
            p.unknownCode();
    }
}

const db::RegisterProcedure reg{
    {"P_AddrTool",
     {{"@R", Type::Int},
      {"@UniKey", Type::Int},
      {"@Name", Type::Text},
      {"@Zone", Type::Int},
      {"@Street", Type::Int},
      {"@House", Type::Text},
      {"@lat", Type::Float},
      {"@lon", Type::Float},
      {"@DateFrom", Type::DateTime},
      {"@DateTo", Type::DateTime}},
     Body,
     db::Codes{.reads = {proc::P_AddrTool::HousesWithoutCoordinates, proc::P_AddrTool::HousesWithCoordinates,
                         proc::P_AddrTool::OldPhotos, proc::P_AddrTool::OldRecordings},
               .writes = {proc::P_AddrTool::FindOrAddStreet, proc::P_AddrTool::AddHouse,
                          proc::P_AddrTool::SetHouseCoordinates, proc::P_AddrTool::MoveHouseToZone,
                          proc::P_AddrTool::BindStreetOfHouse, proc::P_AddrTool::DeletePhoto,
                          proc::P_AddrTool::DeleteRecording}}}};

}  // namespace
}  // namespace dorvik::procedures
