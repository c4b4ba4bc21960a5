#include "mobgate/web/web_guard.h"

#include <sys/resource.h>

#include <algorithm>
#include <iterator>

#include "mobgate/distribution/server_properties.h"

namespace mobgate {

namespace {

constexpr std::int64_t kDay = 24 * 3600;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kMinute = 60;
// A lock never grows past a day.
constexpr std::int64_t kLongestLock = kDay;
// Past this many remembered peers the stale ones are forgotten.
constexpr std::size_t kPruneAbove = 4096;

// Forgets the times older than the span; true when another one fits under the limit.
bool Fits(std::deque<std::int64_t>& times, int limit, std::int64_t span, std::int64_t now) {
    while (!times.empty() && now - times.front() >= span) times.pop_front();
    return limit <= 0 || times.size() < static_cast<std::size_t>(limit);
}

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

WebGuardSettings GuardSettingsOf(const ServerProperties& p) {
    WebGuardSettings s;
    s.CodeInterval = p.WEBCodeInterval;
    s.CodeDayLimit = p.WEBCodeDayLimit;
    s.CodeAddressLimit = p.WEBCodeAddressLimit;
    s.AuthAttempts = p.WEBAuthAttempts;
    s.AuthAddressAttempts = p.WEBAuthAddressAttempts;
    s.AuthLockTime = p.WEBAuthLockTime;
    s.RoutePriceLimit = p.WEBRoutePriceLimit;
    return s;
}

std::size_t WebConnectionLimit(int setting, std::size_t drivers) {
    if (setting > 0)
        return static_cast<std::size_t>(setting);
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
        return 0;
    // Every driver's connection, and some for the database, the logs and the other ports.
    const std::size_t reserve = 256 + drivers;
    const std::size_t limit = static_cast<std::size_t>(r.rlim_cur);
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
    if (!federal && !international)
        return true;
    // The number as the applications write it, by the forms the office gives them (PROP).
    const std::string_view whole = plus ? phone.substr(1) : phone;
    return (federal && !plus && HasForm(whole, p.PhoneFederalPrefix, p.NumPhoneDigitsFederal)) ||
           (international && (plus == (p.PhoneInternationalPrefix.front() == '+')) &&
            HasForm(whole, p.PhoneInternationalPrefix, p.NumPhoneDigitsInternational));
}

void WebGuard::Clear() {
    codesByPhone_.clear();
    codesByAddress_.clear();
    failedAccounts_.clear();
    failedAddresses_.clear();
    routePrices_.clear();
    entriesAtPrune_ = 0;
}

WebGuard::Code WebGuard::AskCode(const std::string& phone, const std::string& address, std::int64_t now) {
    Prune(now);
    Codes& codes = codesByPhone_[phone];
    if (!Fits(codes.sent, settings_.CodeDayLimit, kDay, now))
        return Code::DayLimit;
    if (settings_.CodeInterval > 0 && !codes.sent.empty() && now - codes.sent.back() < settings_.CodeInterval)
        return Code::TooSoon;
    Window& from = codesByAddress_[address];
    if (!Fits(from.times, settings_.CodeAddressLimit, kHour, now))
        return Code::AddressLimit;
    codes.sent.push_back(now);
    from.times.push_back(now);
    return Code::Allowed;
}

bool WebGuard::AuthLocked(const std::string& phone, const std::string& address, std::int64_t now) const {
    auto locked = [now](const std::unordered_map<std::string, Failures>& map, const std::string& key) {
        auto it = map.find(key);
        return it != map.end() && now < it->second.lockedUntil;
    };
    return locked(failedAccounts_, phone) || locked(failedAddresses_, address);
}

void WebGuard::Fail(std::unordered_map<std::string, Failures>& map, const std::string& key, int attempts,
                    std::int64_t now) {
    Failures& f = map[key];
    // A day without a failure starts the count again.
    if (now - f.last >= kDay)
        f.count = 0;
    ++f.count;
    f.last = now;
    if (attempts <= 0 || f.count < attempts || settings_.AuthLockTime <= 0)
        return;
    const int doublings = std::min(f.count - attempts, 16);
    f.lockedUntil = now + std::min<std::int64_t>(kLongestLock, std::int64_t{settings_.AuthLockTime} << doublings);
}

void WebGuard::AuthFailed(const std::string& phone, const std::string& address, std::int64_t now) {
    Prune(now);
    if (!phone.empty())
        Fail(failedAccounts_, phone, settings_.AuthAttempts, now);
    Fail(failedAddresses_, address, settings_.AuthAddressAttempts, now);
}

void WebGuard::AuthSucceeded(const std::string& phone) {
    failedAccounts_.erase(phone);
}

WebGuard::Route WebGuard::AskRoutePrice(const std::string& who, std::int64_t now) {
    Prune(now);
    Window& w = routePrices_[who];
    if (Fits(w.times, settings_.RoutePriceLimit, kMinute, now)) {
        w.times.push_back(now);
        w.refusalLogged = false;
        return Route::Allowed;
    }
    if (w.refusalLogged)
        return Route::RefusedAgain;
    w.refusalLogged = true;
    return Route::Refused;
}

void WebGuard::Prune(std::int64_t now) {
    const std::size_t entries = codesByPhone_.size() + codesByAddress_.size() + failedAccounts_.size() +
                                failedAddresses_.size() + routePrices_.size();
    if (entries < kPruneAbove || entries < 2 * entriesAtPrune_)
        return;
    // Each map loses the peers whose times have all passed.
    auto sweep = [now](auto& map, std::int64_t span, auto times) {
        for (auto it = map.begin(); it != map.end();) {
            auto& t = times(it->second);
            Fits(t, 0, span, now);
            it = t.empty() ? map.erase(it) : std::next(it);
        }
    };
    sweep(codesByPhone_, kDay, [](Codes& c) -> std::deque<std::int64_t>& { return c.sent; });
    sweep(codesByAddress_, kHour, [](Window& w) -> std::deque<std::int64_t>& { return w.times; });
    sweep(routePrices_, kMinute, [](Window& w) -> std::deque<std::int64_t>& { return w.times; });
    auto stale = [now](const auto& e) { return now >= e.second.lockedUntil && now - e.second.last >= kDay; };
    std::erase_if(failedAccounts_, stale);
    std::erase_if(failedAddresses_, stale);
    entriesAtPrune_ = codesByPhone_.size() + codesByAddress_.size() + failedAccounts_.size() +
                      failedAddresses_.size() + routePrices_.size();
}

}  // namespace mobgate
