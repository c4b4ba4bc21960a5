/*
 * Decides whether a passenger's request for a code, a login, a PIN check, a route price, a command
 * or a new order may go ahead, and normalises the phone numbers these decisions are keyed by.
 * Counted requests use sliding windows: a queue of times per phone, address or passenger, from
 * which Fits drops the expired ones before comparing with the limit. Failed logins and PIN checks
 * go to two password guards, which Configure must set up before use. The Ask methods prune the
 * window maps first and only then take references into them.
 */
#include "mobgate/web/web_guard.h"

#include <sys/resource.h>

#include <algorithm>
#include <iterator>

#include "mobgate/cache/server_properties.h"

namespace mobgate {

namespace {

constexpr std::int64_t kDay = 24 * 3600;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kMinute = 60;
// The span the commands of one passenger that write or call are counted in.
constexpr std::int64_t kCommandWindow = 600;
// A lock never grows past a day.
constexpr std::int64_t kLongestLock = kDay;
// Past this many remembered peers the stale ones are forgotten.
constexpr std::size_t kPruneAbove = 4096;

// Forgets the times older than the span; true when another one fits under the limit.
bool Fits(std::deque<std::int64_t>& times, int limit, std::int64_t span, std::int64_t now) {
    while (!times.empty() && now - times.front() >= span) times.pop_front();
    // Times are appended in clock order, so the oldest is in front and the loop can stop at the
    // first one still inside the span. A time exactly `span` old is already gone. A limit of 0 or
    // less lets everything through.
    return limit <= 0 || times.size() < static_cast<std::size_t>(limit);
}

// `digits` comes without its "+", while `length` counts one if the prefix has it. With prefix "+7"
// and length 12, 79990000101 fits: 11 digits and the sign make 12, and the number starts with 7.
bool HasForm(std::string_view digits, const std::string& prefix, int length) {
    if (prefix.empty() || length <= 0)
        return false;
    std::string p;
    for (char c : prefix)
        if (c >= '0' && c <= '9')
            p += c;
    // The office counts the prefix's characters, "+" included.
    const std::size_t plus = prefix.front() == '+' ? 1 : 0;
    return digits.size() + plus == static_cast<std::size_t>(length) && digits.substr(0, p.size()) == p;
}

}  // namespace

// The two order limits are not copied here, so they keep the defaults of WebGuardSettings.
WebGuardSettings GuardSettingsOf(const ServerProperties& p) {
    WebGuardSettings s;
    s.CodeInterval = p.WEBCodeInterval;
    s.CodeDayLimit = p.WEBCodeDayLimit;
    s.CodeAddressLimit = p.WEBCodeAddressLimit;
    s.AuthAttempts = p.WEBAuthAttempts;
    s.AuthAddressAttempts = p.WEBAuthAddressAttempts;
    s.AuthLockTime = p.WEBAuthLockTime;
    s.RoutePriceLimit = p.WEBRoutePriceLimit;
    s.PinFailureLimit = p.WEBPinFailureLimit;
    return s;
}

std::size_t WebConnectionLimit(int setting, std::size_t drivers) {
    if (setting > 0)
        return static_cast<std::size_t>(setting);
    rlimit r{};
    // 0 is returned when the descriptor limit cannot be read or is unlimited.
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
        return 0;
    // Every driver's connection, and some for the database, the logs and the other ports.
    const std::size_t reserve = 256 + drivers;
    const std::size_t limit = static_cast<std::size_t>(r.rlim_cur);
    // Testing before subtracting keeps the unsigned difference from wrapping, and 64 is the least
    // returned from here. With 1024 descriptors and 100 drivers the reserve is 356, which leaves
    // 668.
    return limit > reserve + 64 ? limit - reserve : 64;
}

bool IsPlausiblePhone(std::string_view phone, const ServerProperties& p) {
    std::string_view digits = phone;
    const bool plus = !digits.empty() && digits.front() == '+';
    if (plus)
        digits.remove_prefix(1);
    if (digits.size() < 5 || digits.size() > 15)
        return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const bool federal = !p.PhoneFederalPrefix.empty() && p.NumPhoneDigitsFederal > 0;
    const bool international = !p.PhoneInternationalPrefix.empty() && p.NumPhoneDigitsInternational > 0;
    // With neither form set up, the digit and length tests above are all that is asked.
    if (!federal && !international)
        return true;
    // The number as the applications write it, by the forms the office gives them (PROP).
    const std::string_view whole = plus ? phone.substr(1) : phone;
    // The federal form is taken only without a "+"; the international one must have the sign
    // exactly when its prefix does.
    return (federal && !plus && HasForm(whole, p.PhoneFederalPrefix, p.NumPhoneDigitsFederal)) ||
           (international && (plus == (p.PhoneInternationalPrefix.front() == '+')) &&
            HasForm(whole, p.PhoneInternationalPrefix, p.NumPhoneDigitsInternational));
}

std::string NationalNumber(std::string_view phone, const ServerProperties& p) {
    // Only digits, with a "+" before them, are a written form of a number.
    std::string digits(!phone.empty() && phone.front() == '+' ? phone.substr(1) : phone);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(phone);
    // Takes the prefix off only when both the length and the leading digits match; otherwise
    // `digits` stays untouched, so the next form can be tried on it.
    auto strip = [&digits](const std::string& prefix, int length) {
        std::string p;
        for (char c : prefix)
            if (c >= '0' && c <= '9')
                p += c;
        // The office counts the prefix's characters, "+" included.
        const std::size_t plus = !prefix.empty() && prefix.front() == '+' ? 1 : 0;
        if (p.empty() || length <= 0 || digits.size() + plus != static_cast<std::size_t>(length) ||
            digits.compare(0, p.size(), p) != 0)
            return false;
        digits.erase(0, p.size());
        return true;
    };
    // At most one prefix comes off. With federal "8" of length 11 and international "+7" of length
    // 12, 89990000101 loses its 8 in the first call, and 79990000101 fails that one and loses its
    // 7 in the second; both become 9990000101.
    if (!strip(p.PhoneFederalPrefix, p.NumPhoneDigitsFederal))
        strip(p.PhoneInternationalPrefix, p.NumPhoneDigitsInternational);
    return digits;
}

WebGuard::WebGuard() {
    // Gives both password guards the default limits, so they are set up before the office's
    // settings arrive.
    Configure(WebGuardSettings{});
}

void WebGuard::Configure(const WebGuardSettings& s) {
    settings_ = s;
    const std::int64_t lock = s.AuthLockTime;
    auto limit = [lock](int attempts) {
        return sk::FailureLimit{
            .attempts = attempts, .lockTime = lock, .longestLock = kLongestLock, .forgetAfter = kDay};
    };
    sk::PasswordGuardLimits logins;
    logins.pair = limit(s.AuthAttempts);
    logins.address = limit(s.AuthAddressAttempts);
    logins.account = limit(s.AuthAddressAttempts);
    logins.overall = limit(0);
    auth_.Configure(logins);
    sk::PasswordGuardLimits pins;
    pins.pair = limit(s.AuthAttempts);
    pins.address = limit(s.AuthAddressAttempts);
    pins.account = limit(s.AuthAttempts);
    // Everyone's failures are forgotten after a quiet hour.
    pins.overall = limit(s.PinFailureLimit);
    // Must follow the assignment above, because `limit` sets a whole day.
    pins.overall.forgetAfter = kHour;
    pins.login = false;
    pin_.Configure(pins);
}

void WebGuard::Clear() {
    codesByPhone_.clear();
    codesByAddress_.clear();
    auth_.Clear();
    pin_.Clear();
    codeTries_.clear();
    routePrices_.clear();
    commands_.clear();
    ordersByClient_.clear();
    ordersByAddress_.clear();
    // Brings the next sweep back to the fixed threshold; the settings are kept.
    entriesAtPrune_ = 0;
}

WebGuard::Code WebGuard::AskCode(const std::string& phone, const std::string& address, std::int64_t now) {
    Prune(now);
    Codes& codes = codesByPhone_[phone];
    if (!Fits(codes.sent, settings_.CodeDayLimit, kDay, now))
        return Code::DayLimit;
    // Fits has already dropped times older than a day, and the last one left is the newest. With
    // an interval of 60 and a code sent at 1000, 1059 is too soon and 1060 is not.
    if (settings_.CodeInterval > 0 && !codes.sent.empty() && now - codes.sent.back() < settings_.CodeInterval)
        return Code::TooSoon;
    Window& from = codesByAddress_[sk::AddressKey(address)];
    if (!Fits(from.times, settings_.CodeAddressLimit, kHour, now))
        return Code::AddressLimit;
    // Counted only after all three tests pass, so a refused request uses up neither the phone's
    // allowance nor the address's.
    codes.sent.push_back(now);
    from.times.push_back(now);
    return Code::Allowed;
}

bool WebGuard::AuthLocked(const std::string& phone, const std::string& address, std::int64_t now) const {
    return auth_.Locked(phone, address, now);
}

void WebGuard::AuthFailed(const std::string& phone, const std::string& address, std::int64_t now) {
    auth_.Failed(phone, address, now);
}

void WebGuard::AuthSucceeded(const std::string& phone, const std::string& address) {
    auth_.Succeeded(phone, address);
    codeTries_.erase(phone);
}

bool WebGuard::CodeTried(const std::string& phone, std::int64_t sent) {
    CodeTries& owner = codeTries_[phone];
    // A newer code starts its own count; tries at the earlier one do not carry over.
    if (owner.sent != sent) {
        owner.sent = sent;
        owner.tries = 0;
    }
    // At least one try remains even when AuthAttempts is 0. With 5, the first five calls for a
    // code return true and the sixth false.
    const int tries = std::max(settings_.AuthAttempts, 1);
    return ++owner.tries <= tries;
}

bool WebGuard::PinLocked(int client, const std::string& address, std::int64_t now) const {
    return pin_.Locked(std::to_string(client), address, now);
}

void WebGuard::PinFailed(int client, const std::string& address, std::int64_t now) {
    pin_.Failed(std::to_string(client), address, now);
}

// A refused request is not added to the window, so asking again does not prolong the refusal. The
// first refusal gives Refused and later ones RefusedAgain, until an allowed request clears the
// flag.
WebGuard::Route WebGuard::AskWindow(Window& w, int limit, std::int64_t span, std::int64_t now) {
    if (Fits(w.times, limit, span, now)) {
        w.times.push_back(now);
        w.refusalLogged = false;
        return Route::Allowed;
    }
    if (w.refusalLogged)
        return Route::RefusedAgain;
    w.refusalLogged = true;
    return Route::Refused;
}

WebGuard::Route WebGuard::AskRoutePrice(const std::string& who, std::int64_t now) {
    Prune(now);
    return AskWindow(routePrices_[who], settings_.RoutePriceLimit, kMinute, now);
}

WebGuard::Route WebGuard::AskCommand(int client, std::string_view command, int limit, std::int64_t now) {
    Prune(now);
    // Each command of a passenger has its own window; the blank after the number keeps the keys of
    // different passengers apart.
    return AskWindow(commands_[std::to_string(client) + " " + std::string(command)], limit, kCommandWindow,
                     now);
}

WebGuard::Route WebGuard::AskNewOrder(int client, const std::string& address, std::int64_t now) {
    Prune(now);
    Window& mine = ordersByClient_[client];
    Window& from = ordersByAddress_[sk::AddressKey(address)];
    // Both must have room before either counts it.
    if (!Fits(mine.times, settings_.OrderLimit, kCommandWindow, now))
        return AskWindow(mine, settings_.OrderLimit, kCommandWindow, now);
    if (!Fits(from.times, settings_.OrderAddressLimit, kCommandWindow, now))
        return AskWindow(from, settings_.OrderAddressLimit, kCommandWindow, now);
    // Both windows were found to have room at this same `now`, so these two calls count the order
    // and cannot refuse it.
    AskWindow(from, settings_.OrderAddressLimit, kCommandWindow, now);
    return AskWindow(mine, settings_.OrderLimit, kCommandWindow, now);
}

void WebGuard::Prune(std::int64_t now) {
    const std::size_t entries = codesByPhone_.size() + codesByAddress_.size() + routePrices_.size() +
                                commands_.size() + ordersByClient_.size() + ordersByAddress_.size();
    // Sweeping again only once the maps have doubled spreads the cost of walking them. If 3000
    // entries survive a sweep, the next comes at 6000; if 1000 survive, at 4096.
    if (entries < kPruneAbove || entries < 2 * entriesAtPrune_)
        return;
    // Each map loses the peers whose times have all passed.
    auto sweep = [now](auto& map, std::int64_t span, auto times) {
        for (auto it = map.begin(); it != map.end();) {
            auto& t = times(it->second);
            // The limit of 0 makes this call serve only to drop old times. Each span below must
            // match the one its map is asked with, since a shorter one would forget times that
            // still count.
            Fits(t, 0, span, now);
            it = t.empty() ? map.erase(it) : std::next(it);
        }
    };
    sweep(codesByPhone_, kDay, [](Codes& c) -> std::deque<std::int64_t>& { return c.sent; });
    sweep(codesByAddress_, kHour, [](Window& w) -> std::deque<std::int64_t>& { return w.times; });
    sweep(routePrices_, kMinute, [](Window& w) -> std::deque<std::int64_t>& { return w.times; });
    sweep(commands_, kCommandWindow, [](Window& w) -> std::deque<std::int64_t>& { return w.times; });
    sweep(ordersByClient_, kCommandWindow, [](Window& w) -> std::deque<std::int64_t>& { return w.times; });
    sweep(ordersByAddress_, kCommandWindow, [](Window& w) -> std::deque<std::int64_t>& { return w.times; });
    entriesAtPrune_ = codesByPhone_.size() + codesByAddress_.size() + routePrices_.size() + commands_.size() +
                      ordersByClient_.size() + ordersByAddress_.size();
}

}  // namespace mobgate
