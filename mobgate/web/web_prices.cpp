/*
 * Answers passengers' price requests on a pool of worker threads. Submit queues a request, and a
 * worker prices it from one snapshot of the reference data, either by zones or by the route length
 * from a map function, then posts the answer to the socket. A successful price for a known client
 * is first stored as a quote, which WasQuoted can later compare with the route and price of an
 * order. The queue and the quotes have separate locks, and neither is held while a price is
 * computed.
 */
#include "mobgate/web/web_prices.h"

#include <algorithm>
#include <memory>

#include "mobgate/frame/passenger_side.h"
#include "mobgate/frame/stat_port.h"
#include "mobgate/web/web_commands.h"
#include "mobgate/web/web_server.h"
#include "platform/db/connection.h"
#include "servicekit/crash.h"
#include "servicekit/helpers.h"
#include "servicekit/logfile.h"

namespace mobgate {

namespace db = dorvik::db;

namespace {

// In seconds; a quote aged exactly 3600 still counts, both when old ones are dropped and when one
// is looked up.
constexpr std::int64_t kQuoteLifetime = 3600;
constexpr std::size_t kQuotesPerClient = 64;

db::Currency Add(db::Currency a, db::Currency b) {
    return db::Currency{a.units + b.units};
}

// Money times a coefficient, rounded to the unit.
db::Currency Times(db::Currency money, db::Currency coefficient) {
    // The product of two 64-bit unit counts can exceed 64 bits, hence the wider type. Units are
    // ten-thousandths: 12.50 is 125000 and 1.5 is 15000, the product is 1875000000, and dividing
    // by 10000 gives 187500, or 18.75.
    const __int128 p = static_cast<__int128>(money.units) * coefficient.units;
    // Integer division cuts towards zero, so the half takes the sign of the product and negative
    // amounts round like positive ones.
    const __int128 half = p >= 0 ? 5000 : -5000;
    return db::Currency{static_cast<std::int64_t>((p + half) / 10000)};
}

db::Currency Money(double v) {
    return db::Currency::FromDouble(v);
}

bool ParseJson(const std::string& text, Json::Value& out) {
    return ParseRequest(text, out);
}

// The house digits as text ("12" of "12A"); empty when there are none.
std::string HouseDigits(std::string_view house) {
    // Takes only the first run of digits: "12/3" gives "12" and "A7" gives "7".
    std::size_t i = 0;
    while (i < house.size() && !(house[i] >= '0' && house[i] <= '9')) ++i;
    std::size_t j = i;
    while (j < house.size() && house[j] >= '0' && house[j] <= '9') ++j;
    return std::string(house.substr(i, j - i));
}

// The result refers into the request or to a shared null value, so the request must outlive it.
// The null value has size 0 and loops as empty, which spares callers a separate check.
const Json::Value& RoutePoints(const Json::Value& request) {
    static const Json::Value none;
    if (!request.isObject())
        return none;
    const Json::Value* a = request.find("Address", "Address" + 7);
    return a && a->isArray() ? *a : none;
}

const WebRateRecord* ChooseRate(const WebReference& ref, int rate, int lpsrc) {
    // A rate named in the request is final: if it is not found, the result is null and the
    // source's rate is not tried.
    return rate != 0 ? ref.FindRate(rate) : FindLPSrcRate(ref, lpsrc);
}

}  // namespace

int HouseNumber(std::string_view house) {
    const std::string digits = HouseDigits(house);
    if (digits.empty())
        return -1;
    // The cap keeps the value within int however large the number in the text is; -1 stays
    // reserved for a house without digits.
    return static_cast<int>(std::min<long long>(LeadingInt(digits), 1000000000));
}

// Reads single numbers and ranges, with any other character as a separator. For "2-10,15" and
// house 7, the comma closes the range 2 to 10 and matches; for house 15 that range fails, the
// state is reset and 15 is compared alone. Ranges are written without spaces, since "2 - 10" reads
// as the single numbers 2 and 10.
bool PatternsMatch(std::string_view patterns, int house) {
    std::string text(patterns);
    sk::TrimLeft(text);
    // A number or range is tested only when a non-digit follows it, so this extra letter closes
    // the last one in the text.
    text += 'z';
    std::string a, b;
    bool inNumber = false, inRange = false;
    auto reset = [&] {
        a.clear();
        b.clear();
        inNumber = inRange = false;
    };
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (digit) {
            if (inRange) {
                b += c;
            } else {
                a += c;
                inNumber = true;
            }
        } else if (inNumber) {
            if (c == '-') {
                inNumber = false;
                inRange = true;
            } else if (house == LeadingInt(a)) {
                return true;
            } else {
                reset();
            }
        } else if (inRange) {
            // A range with no upper end runs to 10000, so "20-" takes houses 20 to 10000.
            if (b.empty())
                b = "10000";
            if (LeadingInt(a) <= house && house <= LeadingInt(b))
                return true;
            reset();
        }
    }
    return false;
}

// One street name can have several rows, for different regions or sets of houses, and the first
// row that accepts the house wins. The name must already be upper case, as the index is keyed that
// way.
bool FindZoneForAddress(const WebReference& ref, const std::string& upperName, int region,
                        std::string_view house, ZonePlace& place) {
    const int method = ref.settings->WEB_CALC_PRICE_TYPE;
    if (method != PassengerPrice::ByHouseRanges && method != PassengerPrice::ByHouseList)
        return false;
    auto it = ref.streets->byUpperName.find(upperName);
    if (it == ref.streets->byUpperName.end())
        return false;
    const std::string digits = HouseDigits(house);
    const int number = HouseNumber(house);
    for (std::size_t at : it->second) {
        const WebStreetRecord& s = ref.streets->rows[at];
        if (region != 0 && s.GeoRegion != region)
            continue;
        // Filled for each candidate before its houses are checked, so after a false result it may
        // hold a rejected row and must not be used.
        place = ZonePlace{s.UniKey, s.ZONE, s.AddSum};
        // Without a house number the first row of the street in the region decides, whatever its
        // parity or patterns.
        if (digits.empty())
            return true;
        // Parity 1 admits even houses only, 2 admits odd ones only, and other values admit both.
        const bool even = number % 2 == 0;
        if ((s.Parity == 1 && !even) || (s.Parity == 2 && even))
            continue;
        if (s.Patterns == "*")
            return true;
        if (PatternsMatch(s.Patterns, number))
            return true;
        if (method == PassengerPrice::ByHouseList) {
            // Pricing through the house list: a house of this street with these digits.
            auto h = ref.houses->byStreet.find(s.UniKey);
            if (h != ref.houses->byStreet.end() &&
                std::any_of(h->second.begin(), h->second.end(),
                            [&](std::size_t i) { return ref.houses->rows[i].House == digits; }))
                return true;
        }
    }
    return false;
}

// The order of the links decides: the first one leading to an enabled rate is taken. A source of 0
// accepts a link of any source.
const WebRateRecord* FindLPSrcRate(const WebReference& ref, int lpsrc) {
    for (const WebRateLinkRecord& link : *ref.rateLinks) {
        if (lpsrc != 0 && link.LPSrc != lpsrc)
            continue;
        const WebRateRecord* r = ref.FindRate(link.Rate);
        if (r && r->isEnabled)
            return r;
    }
    return nullptr;
}

// Only the first two points are priced, as start and destination. Each early return leaves the
// answer at its initial values, so no zone price is reported for an unknown address or zone pair.
PriceAnswer ZonePrice(const WebReference& ref, const Json::Value& request) {
    PriceAnswer answer;
    const Json::Value& points = RoutePoints(request);
    if (points.empty())
        return answer;
    // Checks the index first, so a request with one point yields empty text for the second.
    auto pointText = [&](Json::ArrayIndex i, const char* name) {
        return i < points.size() ? JsonText(points[i], name) : std::string();
    };
    ZonePlace from, to;
    if (!FindZoneForAddress(ref, UpperUtf8(pointText(0, "Address")),
                            static_cast<int>(LeadingInt(JsonText(request, "GeoRegionFrom", "0"))),
                            pointText(0, "House"), from))
        return answer;
    if (!FindZoneForAddress(ref, UpperUtf8(pointText(1, "Address")),
                            static_cast<int>(LeadingInt(JsonText(request, "GeoRegionTo", "0"))),
                            pointText(1, "House"), to))
        return answer;
    if (from.zone == 0 || to.zone == 0)
        return answer;
    const WebZoneRangeRecord* range = ref.zoneRanges->Find(from.zone, to.zone);
    if (!range)
        return answer;
    answer.result = 0;
    const WebRateRecord* rate = ChooseRate(ref, static_cast<int>(LeadingInt(JsonText(request, "RATE", "0"))),
                                           static_cast<int>(LeadingInt(JsonText(request, "LPSRC", "0"))));
    // The range's PRICE is a coefficient on the base price, and the surcharges of both addresses
    // are added unscaled: base 100, coefficient 1.5 and surcharges 10 and 5 give 165.
    if (rate)
        answer.price = Add(Add(Times(Money(rate->base_price), range->PRICE), to.addSum), from.addSum);
    return answer;
}

db::Currency RoutePrice(const WebRateRecord& rate, double lengthKm) {
    // Kilometres within KmIncluded are free. With 12 km, 2 included, 10 per km and a landing price
    // of 50, the price is 10 * 10 + 50 = 150.
    const double chargeable = rate.KmIncluded <= lengthKm ? lengthKm - rate.KmIncluded : 0;
    db::Currency price = Add(Money(rate.OneKmHourPrice * chargeable), Money(rate.PriceLanding));
    const db::Currency minimum = Money(rate.MinHourPrice);
    // The minimum is either added on top or used as a floor. With a minimum of 80, the 150 above
    // becomes 230 when it is added and stays 150 otherwise, while a 1 km trip at 50 is raised to
    // 80.
    if (rate.isAddMinPrice)
        price = Add(price, minimum);
    if (price < minimum)
        price = minimum;
    // DefaultPrice applies only when everything before it came to exactly zero.
    if (price.units == 0)
        price = Money(rate.DefaultPrice);
    return price;
}

// The map function gets the request text with missing cities filled in and returns the length; the
// price is then worked out here with RoutePrice. If nothing had to be filled in, the text is
// passed on exactly as it came.
PriceAnswer MapPrice(const WebReference& ref, const Json::Value& request, const std::string& requestText,
                     KProcessDataFunction map, const std::function<void(const std::string&)>& log) {
    PriceAnswer answer;
    std::string text = requestText;
    if (request.isObject() && request.isMember("Address") && request["Address"].isArray()) {
        Json::Value filled = request;
        Json::Value& points = filled["Address"];
        const WebPriceSettings& s = *ref.settings;
        bool changed = false;
        for (Json::ArrayIndex i = 0; i < points.size(); ++i) {
            if (!points[i].isObject() || !JsonText(points[i], "CITY").empty())
                continue;
            std::string city;
            if (s.IsSingleCity) {
                city = s.SINGLE_CITY_NAME;
            } else {
                // The last point takes the destination region and the points before it the
                // starting region, so stops on the way count as being in the starting city. A
                // single point is also the last one.
                const char* which = i + 1 == points.size() ? "GeoRegionTo" : "GeoRegionFrom";
                const WebCityRecord* c =
                    ref.FindCity(static_cast<int>(LeadingInt(JsonText(request, which, "0"))));
                city = c ? c->NameGeoRegion : std::string();
            }
            points[i]["CITY"] = city;
            changed = true;
        }
        if (changed) {
            Json::StreamWriterBuilder b;
            b["indentation"] = "";
            b["emitUTF8"] = true;
            text = Json::writeString(b, filled);
        }
    }
    if (!map)
        return answer;
    log("GETPRICE: " + text);
    std::string buffer(4096, '\0');
    const int n =
        map(text.data(), static_cast<int>(text.size()), buffer.data(), static_cast<int>(buffer.size()));
    if (n <= 0)
        return answer;
    // The returned count is limited to the buffer size, so a larger value cannot stretch the text
    // past what the buffer held.
    buffer.resize(std::min<std::size_t>(static_cast<std::size_t>(n), buffer.size()));
    Json::Value reply;
    if (!ParseJson(buffer, reply) || !reply.isObject())
        return answer;
    answer.result = static_cast<int>(LeadingInt(JsonText(reply, "RES", "1")));
    std::string length = JsonText(reply, "LENGTH", "0");
    // The length may come with a decimal comma; "12,5" becomes "12.5" before it is read as a
    // number.
    std::replace(length.begin(), length.end(), ',', '.');
    const WebRateRecord* rate = ChooseRate(ref, static_cast<int>(LeadingInt(JsonText(request, "RATE", "0"))),
                                           static_cast<int>(LeadingInt(JsonText(request, "LPSRC", "0"))));
    if (rate)
        answer.price = RoutePrice(*rate, LeadingFloat(length));
    return answer;
}

std::string PriceAnswerText(const PriceAnswer& answer, const WebPriceSettings& settings) {
    return JsonTextObject({{"CMD", "GETPRICE"},
                           {"PRICE", sk::FloatToStr2(answer.price.ToDouble()) + settings.NationalCurrencyStr},
                           {"RES", std::to_string(answer.result)}});
}

std::string FailedPriceText() {
    return "{\"CMD\":\"GETPRICE\",\"PRICE\":\"0\",\"RES\":\"1\"}";
}

std::string GetRatesJSON(const WebReference& ref, int lpsrc) {
    std::string rates;
    for (const WebRateLinkRecord& link : *ref.rateLinks) {
        // The source must match exactly here, so 0 is not a wildcard as it is in FindLPSrcRate.
        if (link.LPSrc != lpsrc)
            continue;
        const WebRateRecord* r = ref.FindRate(link.Rate);
        if (!r || !r->isEnabled || !r->isWEB)
            continue;
        std::string comments = r->RateWEBComments;
        std::erase(comments, '\n');
        std::erase(comments, '\r');
        if (!rates.empty())
            rates += ',';
        rates +=
            JsonTextObject({{"KEY", std::to_string(r->UniKey)}, {"RNW", r->RateNameWEB}, {"RWC", comments}});
    }
    return "{\"CMD\":\"GETRATES\",\"RATES\":[" + rates + "]}";
}

std::string PriceQuestion::Key() const {
    // The control characters keep neighbouring fields apart, so street "A1" with house "2" differs
    // from street "A" with house "12". Streets are compared without regard to case, houses exactly
    // as written. Remembering and checking a quote both depend on this form, so they must keep
    // sharing it.
    std::string k = std::to_string(rate) + '\x1f' + std::to_string(lpsrc);
    for (const RoutePoint& p : route) k += '\x1e' + UpperUtf8(p.street) + '\x1f' + p.house;
    return k;
}

PriceQuestion QuestionOf(const Json::Value& request) {
    PriceQuestion q;
    q.rate = static_cast<int>(LeadingInt(JsonText(request, "RATE", "0")));
    q.lpsrc = static_cast<int>(LeadingInt(JsonText(request, "LPSRC", "0")));
    const Json::Value& points = RoutePoints(request);
    for (const Json::Value& p : points)
        q.route.push_back(RoutePoint{JsonText(p, "Address"), JsonText(p, "House")});
    return q;
}

// The pool -------------------------------------------------------------------------------

WebPrices::WebPrices(TKelvorWeb& web) : web_(web) {}

WebPrices::~WebPrices() {
    Stop();
}

void WebPrices::Start(int workers, std::size_t queueLimit) {
    // Stopping first joins the workers of an earlier start. The stop flag has to be cleared before
    // new threads begin, or they would return at once.
    Stop();
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = false;
        queueLimit_ = queueLimit;
    }
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Worker(); });
}

// Queued jobs are dropped without an answer, while a job already taken is finished, because the
// join waits for it. The lock is released before joining, since a worker needs it to see the flag.
// A second call finds no threads and does no harm.
void WebPrices::Stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

// False means the request was not queued and no answer will come from the pool, so the caller has
// to reply itself.
bool WebPrices::Submit(sk::ConnId socket, int client, std::string request) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (stopping_ || threads_.empty() || queue_.size() >= queueLimit_)
            return false;
        queue_.push_back(Job{socket, client, std::move(request)});
    }
    wake_.notify_one();
    return true;
}

std::size_t WebPrices::Queued() {
    std::lock_guard<std::mutex> g(lock_);
    return queue_.size();
}

PriceAnswer WebPrices::Compute(const WebReference& ref, const std::string& requestText) {
    Json::Value request;
    const bool parsed = ParseJson(requestText, request) && !request.isNull();
    switch (ref.settings->WEB_CALC_PRICE_TYPE) {
        case PassengerPrice::ByHouseRanges:
        case PassengerPrice::ByHouseList:
            return parsed ? ZonePrice(ref, request) : PriceAnswer{};
        case PassengerPrice::ByRoute:
            // A request that did not parse still goes to the map as raw text, with a null value in
            // place of the parsed one, so no cities are filled in and no rate is named.
            return MapPrice(ref, parsed ? request : Json::Value(), requestText, MapEntry(),
                            [this](const std::string& line) { web_.Log(line, 1); });
        default:
            return PriceAnswer{};
    }
}

void WebPrices::Worker() {
    sk::PrepareCrashStackForThread();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait(g, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        const int now = ++busy_;
        // Raises the recorded peak without a lock. A failed exchange reloads peak, so the loop
        // ends once this thread has stored its count or another has stored one at least as high.
        for (int peak = busyPeak_.load(); now > peak && !busyPeak_.compare_exchange_weak(peak, now);) {
        }
        // Holding the pointer for the whole job keeps this snapshot alive if the reference data is
        // replaced meanwhile, and the price and the currency text come from the same settings.
        const std::shared_ptr<const WebReference> ref = web_.Reference();
        PriceAnswer answer;
        try {
            answer = Compute(*ref, job.request);
        } catch (const std::exception& e) {
            // An exception leaving the thread function would end the process, so a failed request
            // is logged and answered with the initial values instead.
            web_.Log(std::string("WEB: GETPRICE failed: ") + e.what(), 0);
            answer = PriceAnswer{};
        }
        // The quote is stored before the answer is posted, so a client that orders as soon as it
        // sees the price already has its quote on record.
        if (job.client != 0 && answer.result == 0) {
            Json::Value request;
            if (ParseJson(job.request, request))
                RememberQuote(job.client, QuestionOf(request), answer.price);
        }
        --busy_;
        web_.PostOutData(job.socket, PriceAnswerText(answer, *ref->settings));
    }
}

// Quotes -------------------------------------------------------------------------------

void WebPrices::RememberQuote(int client, const PriceQuestion& question, db::Currency price) {
    const std::int64_t now = db::Now().secs;
    std::lock_guard<std::mutex> g(quotesLock_);
    auto& list = quotes_[client];
    // Expired quotes go first, and only then does a full list lose its front entry, which is the
    // oldest because new ones are appended. Other clients' lists are not touched.
    std::erase_if(list, [&](const Quote& q) { return now - q.at > kQuoteLifetime; });
    if (list.size() >= kQuotesPerClient)
        list.erase(list.begin());
    list.push_back(Quote{question.Key(), price, now});
}

bool WebPrices::WasQuoted(int client, const PriceQuestion& question, db::Currency price) {
    const std::int64_t now = db::Now().secs;
    const std::string key = question.Key();
    std::lock_guard<std::mutex> g(quotesLock_);
    auto it = quotes_.find(client);
    if (it == quotes_.end())
        return false;
    // The price must match to the unit. A quote dated later than now, as after the clock was set
    // back, does not count. A match is not used up, so the same quote can be confirmed again until
    // it expires.
    return std::any_of(it->second.begin(), it->second.end(), [&](const Quote& q) {
        return q.question == key && q.price == price && now - q.at <= kQuoteLifetime && now >= q.at;
    });
}

}  // namespace mobgate
