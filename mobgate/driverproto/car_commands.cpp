// The cars of the service and which driver may drive which, kept in memory on the
// settings timer; a driver's application lists his cars (CARS) and picks one (SCAR).
#include <algorithm>
#include <cstdlib>

#include "database/procedures/codes/P_Cars.h"
#include "mobgate/driverproto/car_commands.h"
#include "mobgate/driverproto/commands.h"
#include "mobgate/driverproto/reference_answers.h"
#include "mobgate/frame/lines.h"
#include "platform/db/connection.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"

namespace mobgate {

namespace db = dorvik::db;

ReloadStep ReferenceLists::GetDriverCarLinkListFromDatabaseStep() {
    return MakeReloadStep<std::vector<DriverCarLink>>(
        "GetDriverCarLinkListFromDatabase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<DriverCarLink>& rows) {
            auto rs = c.open(db::Call("P_Cars").set("@R", proc::P_Cars::DriverCars));
            for (rs.first(); !rs.eof(); rs.next())
                rows.push_back({rs.value("Driver").asInt32(), rs.value("Car").asInt32(), false});
        },
        [this](std::vector<DriverCarLink>& rows) {
            // A link is known by its pair of driver and car, so one driver may have several cars
            // and one car several drivers. Driver 12 with car 7 is named "12/7".
            MergeMarkedRows(
                DriverCarLinkList, rows,
                [](const auto& a, const auto& b) { return a.Driver == b.Driver && a.Car == b.Car; },
                [](const auto& e) { return std::to_string(e.Driver) + "/" + std::to_string(e.Car); },
                "PROGRAM: DriverCarLink ");
        });
}

bool ReferenceLists::GetDriverCarLinkListFromDatabase() {
    // Uses the same step as the reload does, so the query and the merge are written once.
    return RunReloadStep(GetDriverCarLinkListFromDatabaseStep());
}

ReloadStep ReferenceLists::GetCarsListFromDatabaseStep() {
    return MakeReloadStep<std::vector<CarRecord>>(
        "GetCarsListFromDatabase", "SQL: ",
        [](dorvik::db::Connection& c, std::vector<CarRecord>& rows) {
            auto rs = c.open(db::Call("P_Cars").set("@R", proc::P_Cars::List));
            for (rs.first(); !rs.eof(); rs.next()) {
                CarRecord r;
                r.UniKey = rs.value("UniKey").asInt32();
                r.TaxiNum = rs.value("TaxiNum").asInt32();
                r.CarType = rs.value("CarType").asInt32();
                r.LegalPerson = rs.value("LegalPerson").asInt32();
                r.isJunk = rs.value("isJunk").asBool();
                r.GOV_NUMBER = rs.value("GOV_NUMBER").asText();
                r.GOV_NUMBER_Short = rs.value("GOV_NUMBER_Short").asText();
                r.OrgName = rs.value("OrgName").asText();
                r.ZAKAZ_TYPE = rs.value("ZAKAZ_TYPE").asText();
                r.DatePurchase = ReadDate(rs.value("DatePurchase"));
                rows.push_back(std::move(r));
            }
        },
        [this](std::vector<CarRecord>& rows) {
            // Cars are matched by UniKey alone: a new plate or call sign is a change to the same
            // car, not another car.
            MergeMarkedRows(
                CarsList, rows, [](const auto& a, const auto& b) { return a.UniKey == b.UniKey; },
                [](const auto& e) { return std::to_string(e.UniKey); }, "PROGRAM: Car ");
        });
}

bool ReferenceLists::GetCarsListFromDatabase() {
    return RunReloadStep(GetCarsListFromDatabaseStep());
}

// Null when the key is unknown. The pointer leads into CarsList itself, so it must not be kept
// past a change of that list.
const CarRecord* ReferenceLists::FindCar(int key) const {
    auto it =
        std::find_if(CarsList.begin(), CarsList.end(), [&](const CarRecord& c) { return c.UniKey == key; });
    return it == CarsList.end() ? nullptr : &*it;
}

// Builds three parallel lists in which the same position means the same car: cars 7 and 9 with
// call signs 101 and 102 give KEY "7;9;" and TaxiNum "101;102;". A value added to one list must be
// added to all, or the positions drift apart.
void ReferenceListAnswers::Cars(const DriverRecord& d) const {
    std::string keys, calls, numbers;
    int count = 0;
    for (const DriverCarLink& link : lists_.DriverCarLinkList) {
        if (link.Driver != d.UniKey)
            continue;
        const CarRecord* car = lists_.FindCar(link.Car);
        // The links and the cars are loaded separately, so a link may name a car that is not in
        // the list; such a car is left out like a junk one.
        if (!car || car->isJunk)
            continue;
        keys += std::to_string(car->UniKey) + ";";
        calls += std::to_string(car->TaxiNum) + ";";
        numbers += car->GOV_NUMBER + ";";
        ++count;
    }
    // A driver without cars still gets the line, with empty lists.
    if (d.Socket != 0)
        port_.QueueLine(
            d.Socket,
            AttrLine("CARS").Add("KEY", keys).Add("TaxiNum", calls).Add("GOV_NUMBER", numbers, '^').Text());
    port_.Log("JAVA: SEND CARS DRIVER=" + std::to_string(d.UniKey) + " COUNT=" + std::to_string(count), 1);
}

// The choice is only written to the database; the cached driver learns his car from the
// next drivers refresh.
bool CarCommands::SetDriverCar(int carKey, DriverRecord& d) {
    // No car, or the one he already has: nothing is written and he gets no message.
    if (carKey == 0 || carKey == d.Car)
        return false;
    // Returns false so that a check can refuse and leave in one statement.
    auto refuse = [&](const std::string& text) {
        notices_.QueueDriverMessage(text, 0, d.UniKey, true, false, "");
        return false;
    };
    // Judged by the links in memory, so a link newly made in the database counts only after the
    // next reload.
    const bool linked =
        std::any_of(lists_.DriverCarLinkList.begin(), lists_.DriverCarLinkList.end(),
                    [&](const DriverCarLink& l) { return l.Car == carKey && l.Driver == d.UniKey; });
    if (!linked)
        return refuse(Text("VOVOREZ_DRIVER_CANNOT_FIND_CAR"));
    const CarRecord* car = lists_.FindCar(carKey);
    if (!car)
        return false;
    for (const DriverRecord& other : drivers_) {
        // The driver himself is skipped, or his own call sign would refuse him a second car that
        // carries the same one.
        if (other.UniKey == d.UniKey)
            continue;
        // The car itself is blocked only by a driver who is online, while the call sign test below
        // ignores isOnline. With call sign 101 on the car, an offline driver with v_state 0 and
        // TaxiNum 101 still causes a refusal. The first driver found decides which text is sent.
        if (other.isOnline && other.Car == carKey)
            return refuse(Text("VOVOREZ_DRIVER_CAR_IN_USE") + " " + std::to_string(other.TaxiNum));
        // A car without a call sign (0) shares none with drivers who have none.
        if (other.v_state == 0 && car->TaxiNum != 0 && other.TaxiNum == car->TaxiNum)
            return refuse(Text("VOVOREZ_DRIVER_CAR_CALLSING_DEFAULT") + " " + std::to_string(car->TaxiNum) +
                          " " + Text("VOVOREZ_DRIVER_USE_BY_OTHER"));
    }
    // The write is queued and not waited for, so true means the choice was passed on, not that it
    // is stored. As d.Car keeps its old value until the refresh, the same choice sent again before
    // then passes the checks and is written again.
    SendCommand(
        db::Call("P_Cars").set("@R", proc::P_Cars::Choose).set("@UniKey", carKey).set("@Driver", d.UniKey));
    port_.Log("JAVA: DRIVER=" + std::to_string(d.UniKey) + " SetСar=" + std::to_string(carKey), 1);
    return true;
}

bool CarCommands::CmdSCAR(sk::ConnId, DriverRecord* d, const std::string& line) {
    // The result of SetDriverCar is dropped on purpose of the return value here, which tells
    // whether the connection stays open: a refused choice must not close it. A CAR without leading
    // digits reads as 0 and changes nothing.
    if (!sk::GetAttrValue(line, "CAR").empty())
        SetDriverCar(IntAttr(line, "CAR"), *d);
    return true;
}

bool ReferenceListAnswers::CmdCARS(sk::ConnId, DriverRecord* d, const std::string&) {
    Cars(*d);
    return true;
}

}  // namespace mobgate
