// Queues by zone: the order of the drivers' list, a driver's move to another place with
// the per-type limit of free drivers, the places themselves and the lines that show them.
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "database/procedures/codes/P_Drivers_Actions.h"
#include "database/procedures/codes/P_Parkings.h"
#include "mobgate/distribution/order_distribution.h"
#include "mobgate/frame/lines.h"
#include "servicekit/ado.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// A stable bottom-up merge: runs of width 1, 2, 4 ... merged left to right, the left
// element taken unless the right one goes before it. Queue and rating together (kind 4)
// is no strict weak order, so the result is the one this merge gives, step by step.
template <class Before>
void BottomUpMergeSort(std::vector<DriversList::iterator>& v, Before before) {
    // With no element or one, width 1 is not below the size, so no pass runs and the list stays as
    // it is.
    std::vector<DriversList::iterator> tmp(v.size());
    for (std::size_t width = 1; width < v.size(); width *= 2) {
        for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
            // Both bounds are clamped because the last run may be short or have no partner. With
            // five elements and width 2, the step at lo = 4 gives mid = 5 and hi = 5, so the lone
            // element is copied across unmerged.
            const std::size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) tmp[k++] = before(*v[j], *v[i]) ? v[j++] : v[i++];
            while (i < mid) tmp[k++] = v[i++];
            while (j < hi) tmp[k++] = v[j++];
        }
        // Each pass fills tmp completely, and the swap makes that result the input of the next,
        // wider pass.
        v.swap(tmp);
    }
}

}  // namespace

// Reorders p_.drivers itself, because the list order is what GetDriverQueuePosition and
// SendQueueLines count places by. A kind outside the known range leaves the order as it stands.
void OrderDistribution::SortDriverList() {
    const int kind = p_.properties.JDistribution;
    if (kind < DriverSort::Queue || kind > DriverSort::RatingThenQueue)
        return;
    // The merge works on iterators, not records. Splicing each one to the end in sorted order
    // leaves the list in that order once the last has been moved.
    std::vector<DriversList::iterator> order;
    order.reserve(p_.drivers.size());
    for (auto it = p_.drivers.begin(); it != p_.drivers.end(); ++it) order.push_back(it);
    auto before = [kind](const DriverRecord& a, const DriverRecord& b) {
        switch (kind) {
            case DriverSort::Queue:
                return a.Queue < b.Queue;
            case DriverSort::FewestRecentOrders:
                return a.ZakazCount < b.ZakazCount;
            case DriverSort::Balance:
                return a.ActiveBalance > b.ActiveBalance;
            case DriverSort::Rating:
                return a.RatingFinal > b.RatingFinal;
            default:
                // One driver goes before another only with both the lower queue and the higher
                // rating. Queue 1 with rating 5 against queue 2 with rating 7 puts neither first,
                // so the merge keeps the left one.
                return a.Queue < b.Queue && a.RatingFinal > b.RatingFinal;
        }
    };
    BottomUpMergeSort(order, before);
    // Relinking keeps every record where it is in memory: pointers to drivers stay valid.
    for (auto it : order) p_.drivers.splice(p_.drivers.end(), p_.drivers, it);
    // Called after the relinking, so the indexes are told once the list has its final order.
    indexes_->PlacesChanged();
}

// Returns true when the driver already stands in the place or the move has been sent, and false
// when the limit of his car type refuses it. The new place goes out in the command; this method
// does not write Zone or GeoRegion in the record itself.
bool OrderDistribution::SetDriverQueueZone(int place, DriverRecord& d) {
    const ServerProperties& p = p_.properties;
    const bool byRegion = p.JParkType != ParkType::Zone;
    // Checked before the limit, so a driver is not refused the place he already holds, and a
    // repeated request causes no journal entry and no loss of queue.
    if ((byRegion ? d.GeoRegion : d.Zone) == place)
        return true;
    // Built here but sent only after the limit check; a refusal drops it unsent.
    db::Call move = DriversActions(proc::P_Drivers_Actions::MoveToPlace);
    // No parking goes as 0, not NULL: the procedure tells a move between regions from one
    // between zones by which of the two it is given.
    move.set(byRegion ? "@GeoRegion" : "@Zone", place).set("@Driver", d.UniKey);
    const ZakazTypeRecord* t = Rules().FindZakazType(d.CarType);
    // A limit of 0 means no limit, a positive one caps the free drivers of the type in the place,
    // and a negative one refuses every move.
    if (t && t->LimitValue != 0) {
        int free = 0, all = 0;
        if (t->LimitValue > 0) {
            // Counts connected drivers of the same car type in the target place. The moving driver
            // is not among them, since the test above has shown that he stands elsewhere.
            for (const auto& o : p_.drivers) {
                if (o.Socket == 0 || o.CarType != d.CarType || (byRegion ? o.GeoRegion : o.Zone) != place)
                    continue;
                ++all;
                if (o.isFree)
                    ++free;
            }
        }
        // With a limit of 3, two free drivers let this one in and three refuse him, whether or not
        // he is free himself. Under a negative limit nothing was counted, so the message shows 0
        // for both counts.
        if (t->LimitValue < 0 || free >= t->LimitValue) {
            // A copy is filled in, so the template in the properties keeps its markers for the
            // next refusal. The type's name goes in last, so its text is not searched for the
            // other markers.
            std::string text = p.JDistributionLimitStr;
            sk::ReplaceAll(text, "%LIMIT", std::to_string(t->LimitValue));
            sk::ReplaceAll(text, "%FREE", std::to_string(free));
            sk::ReplaceAll(text, "%ALL", std::to_string(all));
            sk::ReplaceAll(text, "%TC", t->ZAKAZ_TYPE);
            p_.messages.QueueDriverMessage(text, 0, d.UniKey, false, false, "");
            return false;
        }
    }
    SendCommand(std::move(move));
    if (p.JJournalChangeZone)
        SendCommand(DriversActions(proc::P_Drivers_Actions::Journal)
                        .set("@JournalType", proc::P_Drivers_Actions::ZoneChanged)
                        .set("@Driver", d.UniKey));
    // The move to the queue's end is sent after the move between places, and the refusal and miss
    // counters in memory are cleared along with it. Without this setting the driver keeps both
    // counters.
    if (p.JToEndQueueChangeZone) {
        SendCommand(DriversActions(proc::P_Drivers_Actions::ToQueueEnd)
                        .set("@JournalType", proc::P_Drivers_Actions::QueueEndOnZoneChange)
                        .set("@Driver", d.UniKey));
        d.RefuseCount = d.MissedCount = 0;
    }
    return true;
}

// Splits the reload in two: the first function reads rows into a local vector without touching the
// object, the second puts them in place under the state lock.
ReloadStep OrderDistribution::GetGeoListFromDatabaseStep() {
    using Rows = std::vector<GeoPointRecord>;
    // The code is chosen when the step is built and captured by value, so the reading part does
    // not look at the properties.
    const auto code = p_.properties.JParkType == ParkType::GeoRegion ? proc::P_Parkings::GeoRegions
                                                                     : proc::P_Parkings::Zones;
    return MakeReloadStep<Rows>(
        "GetGeoListFromDatabase", "SQL: ",
        [code](db::Connection& c, Rows& rows) {
            db::Call call("P_Parkings");
            call.set("@R", code);
            auto rs = c.open(call);
            for (rs.first(); !rs.eof(); rs.next()) {
                GeoPointRecord g;
                g.UniKey = rs.value("UniKey").asInt32();
                // A NULL key becomes -1, so in SendZonesInfo the place is left out for a locked
                // driver unless his own key is -1.
                g.KeyGeo = rs.value("KeyGeo").isNull() ? -1 : rs.value("KeyGeo").asInt32();
                g.GeoName = rs.value("GeoName").asText();
                g.lat = rs.value("lat").asDouble();
                g.lon = rs.value("lon").asDouble();
                g.radius = rs.value("radius").asDouble();
                rows.push_back(std::move(g));
            }
        },
        [this](Rows& rows) REQUIRES_STATE_LOCK { ApplyGeoRows(rows); });
}

bool OrderDistribution::GetGeoListFromDatabase() {
    return RunReloadStep(GetGeoListFromDatabaseStep());
}

// Merges by UniKey: with A, B, C held and C, D, A loaded, the result is A, C, D. Kept places take
// their fresh values from the new rows.
void OrderDistribution::ApplyGeoRows(const std::vector<GeoPointRecord>& rows) {
    // Places keep their order from load to load; new ones come last, gone ones close up.
    std::vector<GeoPointRecord> next;
    // Marks rows already taken, so each is used once. If a key comes twice, one old place takes
    // one row and the other is still kept.
    std::vector<bool> placed(rows.size(), false);
    for (const auto& old : geoPoints_) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!placed[i] && rows[i].UniKey == old.UniKey) {
                next.push_back(rows[i]);
                placed[i] = true;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!placed[i])
            next.push_back(rows[i]);
    geoPoints_.swap(next);
}

// Being online is always required; the other filters depend on the settings, and carType matters
// only when cars of one type are shown.
int OrderDistribution::CountZoneDrivers(int place, int carType) const {
    const ServerProperties& p = p_.properties;
    int n = 0;
    for (const auto& d : p_.drivers) {
        if (p.JShowDriverOnlyFree && !d.isFree)
            continue;
        if (p.JShowCarsOnlyCarType && d.CarType != carType)
            continue;
        if (!d.isOnline)
            continue;
        if (p.JShowDriverOnlyJava && d.Socket == 0)
            continue;
        if ((p.JParkType == ParkType::GeoRegion ? d.GeoRegion : d.Zone) == place)
            ++n;
    }
    return n;
}

// The place is one more than the counted drivers ahead in the list. With four ahead in the same
// zone, one offline and one busy while only free ones are shown, the result is 3. The filters do
// not apply to the driver himself, and a key not in the list gives the place after the last
// counted driver.
int OrderDistribution::GetDriverQueuePosition(int driverKey, int zone, int geoRegion) const {
    const ServerProperties& p = p_.properties;
    int place = 1;
    for (const auto& d : p_.drivers) {
        if (d.UniKey == driverKey)
            break;
        if (p.JShowDriverOnlyFree && !d.isFree)
            continue;
        if (!d.isOnline)
            continue;
        const bool same = p.JParkType == ParkType::Zone ? d.Zone == zone : d.GeoRegion == geoRegion;
        if (!same)
            continue;
        if (!p.JShowDriverOnlyJava || d.ClientType > 0)
            ++place;
    }
    return place;
}

// The rating goes out without its invisible part: 120 with 20 invisible is sent as 100. The place
// is logged even when the setting keeps it out of the line.
void OrderDistribution::SendQueueLine(DriverRecord& d, int place) {
    AttrLine line("QUEU");
    line.Add("isFree", d.isFree ? "1" : "0").Add("rating", d.RatingFinal - d.RatingFinalInvisible);
    if (p_.properties.JShowQueueNum)
        line.Add("QUEUE", place);
    SendToDriver(d.Socket, line.Text());
    Log("JAVA: DRIVER=" + std::to_string(d.UniKey) + " QUEUE=" + std::to_string(place), 2);
}

// Key 0 means everybody. An unknown or disconnected driver is passed over silently.
void OrderDistribution::SendDriverQueue(int driverKey) {
    if (driverKey != 0) {
        DriverRecord* d = DriverByKey(driverKey);
        if (d && d->Socket != 0)
            SendQueueLine(*d, GetDriverQueuePosition(d->UniKey, d->Zone, d->GeoRegion));
        return;
    }
    SendQueueLines();
}

void OrderDistribution::SendQueueLines(const std::unordered_set<int>* only) {
    // One walk: a driver's place is one more than the drivers of his place counted before him.
    const ServerProperties& p = p_.properties;
    std::unordered_map<int, int> counted;
    for (auto& d : p_.drivers) {
        const int key = p.JParkType == ParkType::Zone ? d.Zone : d.GeoRegion;
        // Sent before the driver is counted, so his own entry does not raise his place. Those who
        // get no line still go on to the count, because they stand ahead of others. The filters
        // below must match GetDriverQueuePosition, or the two would give different places.
        if (d.Socket != 0 && (!only || only->count(d.UniKey)))
            SendQueueLine(d, counted[key] + 1);
        if (p.JShowDriverOnlyFree && !d.isFree)
            continue;
        if (!d.isOnline)
            continue;
        if (!p.JShowDriverOnlyJava || d.ClientType > 0)
            ++counted[key];
    }
}

// The lists run in parallel, one item per place. The short form carries counts without zone
// numbers, so they can be matched only by position; the skip for a locked region therefore comes
// before the split between the two forms.
bool OrderDistribution::SendZonesInfo(bool countsOnly, DriverRecord& d) {
    if (d.Socket == 0)
        return false;
    Log("JAVA: ZONES INFO DRIVER=" + std::to_string(d.UniKey), 2);
    std::string keys, counts, names;
    for (const auto& g : geoPoints_) {
        if (d.isJLockGeoRegion && g.KeyGeo != d.JLockGeoRegion)
            continue;
        // A hidden count is still sent as "0", which keeps the items aligned with the keys and
        // names.
        counts +=
            (p_.properties.JShowCarsCount ? std::to_string(CountZoneDrivers(g.UniKey, d.CarType)) : "0") +
            ";";
        if (countsOnly)
            continue;
        keys += std::to_string(g.UniKey) + ";";
        names += g.GeoName + ";";
    }
    if (countsOnly) {
        SendToDriver(d.Socket, AttrLine("ZOND").Add("ZoneDriverCount", counts).Text());
    } else {
        SendToDriver(d.Socket, AttrLine("ZONE")
                                   .Add("ZoneNumber", keys)
                                   .Add("ZoneDriverCount", counts)
                                   .Add("ZoneName", names)
                                   .Text());
    }
    return true;
}

// Uses the same filters as CountZoneDrivers with this driver's car type, so the items listed agree
// with the count shown for the place.
void OrderDistribution::SendZoneDriverList(const std::string& placeText, DriverRecord& d) {
    if (d.Socket == 0)
        return;
    const ServerProperties& p = p_.properties;
    // Text that does not begin with a number gives place 0.
    const int place = std::atoi(placeText.c_str());
    std::string list;
    for (const auto& o : p_.drivers) {
        if (p.JShowDriverOnlyFree && !o.isFree)
            continue;
        if (p.JShowCarsOnlyCarType && o.CarType != d.CarType)
            continue;
        if (!o.isOnline)
            continue;
        if (p.JShowDriverOnlyJava && o.Socket == 0)
            continue;
        if ((p.JParkType == ParkType::GeoRegion ? o.GeoRegion : o.Zone) != place)
            continue;
        list += std::to_string(o.TaxiNum);
        if (!o.isFree)
            list += " " + GetLngMessage("VOVOREZ_DRIVER_HAS_ORDERS");
        list += ";";
    }
    const std::string line = AttrLine("ZONP").Add("TAXINUM", list).Text();
    SendToDriver(d.Socket, line);
    Log("JAVA: ZONP DRIVER=" + std::to_string(d.UniKey) + " KEY=" + placeText + " " + line, 1);
}

}  // namespace mobgate
