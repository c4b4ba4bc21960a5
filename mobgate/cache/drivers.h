// The drivers the server knows: one record per driver of the database, which is at the
// same time the table of open sessions (Socket not 0) and the queue order.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "platform/db/datetime.h"
#include "platform/db/fwd.h"
#include "servicekit/socket_server.h"

namespace mobgate {

struct GpsPoint {
    double Lat = 0;
    double Lon = 0;
    double Alt = 0;
    std::int64_t Time = 0;  // seconds since 1970, 0 none
};

// A passenger-side order offered to the driver and waiting for his answer: the web
// server fills in the passenger's order, the offer adds the driver's side.
struct WebOffer {
    int webClient = 0;  // the passenger's web account
    int driverKey = 0;  // the driver the passenger chose
    std::int64_t offeredAt = 0;
    std::string StreetFrom, HouseFrom;
    int Rate = 0;
    double LatFrom = 0, LonFrom = 0;
    // Written when the offer goes to the driver.
    std::string FA, GOV_NUMBER, DriverPhone;
    int DriverPhotoKey = 0;
    // The web order written when the driver accepted; 0 before.
    int WebOrderKey = 0;
};

// Logins of one driver in any minute: an application that reconnects at once, again and
// again, is asked to come back later rather than given a session, and its rows, each time.
inline constexpr int kLoginsPerMinute = 12;

// Balance control (ControlBalance): whether and by what a driver's balance may go below 0.
namespace BalanceControl {
enum Mode : int { None = 0, Pledge = 1, Limit = 2 };
}

struct DriverRecord {
    int UniKey = 0;
    std::string FA, IM, OT;
    dorvik::db::DateTime v_date_end;
    bool v_date_end_valid = false;
    dorvik::db::DateTime DateUpdate;
    std::string DriverRatesStr;
    std::string GOV_NUMBER;
    std::string JLogin;
    std::string JPassword;
    std::string DriverPhone;
    bool JEnterPrice = false;
    int ControlBalance = 0;
    float ActiveBalance = 0;
    float ControlBalanceSum = 0;
    float ZALOGSUMMA = 0;
    bool ControlBalanceClearing = false;
    int RatingFinal = 0;
    int RatingFinalInvisible = 0;
    int TaxiNum = 0;
    int CarType = 0;
    bool isJLockGeoRegion = false;
    int JLockGeoRegion = 0;
    int v_state = 0;
    int ClientType = 0;
    int Car = 0;
    int PROMOCODE = 0;
    int ZakazCount = 0;
    int Queue = 0;
    std::string NAMEZONE;
    int Zone = 0;
    int GeoRegion = 0;
    std::string NameGeoRegion;
    bool isFree = true;
    bool isBan = false;
    bool isOnline = false;
    bool isSelfBusy = false;
    std::string BanReason;
    std::int64_t DateAcceptPhoto = 0;
    std::int64_t DateRejectPhoto = 0;
    int DriverPhotoKey = 0;
    std::int64_t TMP_DATE_LAST_PHOTO = 0;
    sk::ConnId Socket = 0;
    int RefuseCount = 0;
    int MissedCount = 0;
    int ActiveZakaz = 0;
    int OfferedZakaz = 0;
    int MissedNoop = 0;
    std::int64_t LastRefuseTime = 0;
    bool isOfferAcknowledged = false;
    bool isStatusUnseen = false;
    std::int64_t PhotoMsgTime = 0;
    GpsPoint Position;
    GpsPoint PrevPosition;
    std::vector<WebOffer> WebOffers;
    int NewOrderDisconnects = 0;
    // Unknown commands his connection sent in a row.
    int UnknownInARow = 0;
    // When his last logins were let in (seconds of the database layer's clock), the oldest
    // at LoginAt: a login within a minute of it is one too many.
    std::array<std::int64_t, kLoginsPerMinute> LoginTimes{};
    std::size_t LoginAt = 0;
    // The driver's row is gone from the database: the record stays, but cannot log in.
    bool isDeleted = false;
};

using DriversList = std::list<DriverRecord>;

// A call of the procedure of drivers' events with its operation code.
dorvik::db::Call DriversActions(proc::P_Drivers_Actions::Code r);

// Balance control: 0 passes; 1 (pledge) while ActiveBalance >= -ZALOGSUMMA; 2 (limit)
// while ActiveBalance >= -ControlBalanceSum; any other mode fails.
bool CheckDriverBalance(const DriverRecord& d);

// The sort key of a driver for the distribution kind (queue, order count, balance,
// rating).
int GetDriverSortValue(const DriverRecord& d, int jDistribution);

}  // namespace mobgate
