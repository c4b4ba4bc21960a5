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
// The span the commands of one passenger that write or call are counted in.
constexpr std::int64_t kCommandWindow = 600;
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
    s.PinFailureLimit = p.WEBPinFailureLimit;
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

std::string NationalNumber(std::string_view phone, const ServerProperties& p) {
    // Only digits, with a "+" before them, are a written form of a number.
    std::string digits(!phone.empty() && phone.front() == '+' ? phone.substr(1) : phone);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(phone);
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
    if (!strip(p.PhoneFederalPrefix, p.NumPhoneDigitsFederal))
        strip(p.PhoneInternationalPrefix, p.NumPhoneDigitsInternational);
    return digits;
}

WebGuard::WebGuard() {
    Configure(WebGuardSettings{});
}

void WebGuard::Configure(const WebGuardSettings& s) {
    settings_ = s;
    const std::int64_t lock = s.AuthLockTime;
    auto limit = [lock](int attempts) {
        return sk::FailureLimit{
            .attempts = attempts, .lockTime = lock, .longestLock = kLongestLock, .forgetAfter = kDay};
    };
    authPairs_.Configure(limit(s.AuthAttempts));
    authAddresses_.Configure(limit(s.AuthAddressAttempts));
    authAccounts_.Configure(limit(s.AuthAddressAttempts));
    pinClients_.Configure(limit(s.AuthAttempts));
    pinAddresses_.Configure(limit(s.AuthAddressAttempts));
    // Everyone's failures are forgotten after a quiet hour.
    sk::FailureLimit all = limit(s.PinFailureLimit);
    all.forgetAfter = kHour;
    pinAll_.Configure(all);
}

void WebGuard::Clear() {
    codesByPhone_.clear();
    codesByAddress_.clear();
    for (sk::FailureLimiter* f :
         {&authPairs_, &authAddresses_, &authAccounts_, &pinClients_, &pinAddresses_, &pinAll_})
        f->Clear();
    owners_.clear();
    routePrices_.clear();
    commands_.clear();
    entriesAtPrune_ = 0;
}

WebGuard::Code WebGuard::AskCode(const std::string& phone, const std::string& address, std::int64_t now) {
    Prune(now);
    Codes& codes = codesByPhone_[phone];
    if (!Fits(codes.sent, settings_.CodeDayLimit, kDay, now))
        return Code::DayLimit;
    if (settings_.CodeInterval > 0 && !codes.sent.empty() && now - codes.sent.back() < settings_.CodeInterval)
        return Code::TooSoon;
    Window& from = codesByAddress_[sk::AddressKey(address)];
    if (!Fits(from.times, settings_.CodeAddressLimit, kHour, now))
        return Code::AddressLimit;
    codes.sent.push_back(now);
    from.times.push_back(now);
    return Code::Allowed;
}

bool WebGuard::AuthLocked(const std::string& phone, const std::string& address, std::int64_t now) const {
    const std::string from = sk::AddressKey(address);
    if (authPairs_.Locked(sk::FailureKey(phone, from), now) || authAddresses_.Locked(from, now))
        return true;
    if (!authAccounts_.Locked(phone, now))
        return false;
    // The slowdown of an account many addresses failed spares the owner's own addresses.
    auto owner = owners_.find(phone);
    return owner == owners_.end() || std::find(owner->second.addresses.begin(), owner->second.addresses.end(),
                                               from) == owner->second.addresses.end();
}

void WebGuard::AuthFailed(const std::string& phone, const std::string& address, std::int64_t now) {
    const std::string from = sk::AddressKey(address);
    authAddresses_.Failed(from, now);
    if (phone.empty())
        return;
    // The account counts addresses, not guesses: the first failure of each pair.
    if (authPairs_.Failed(sk::FailureKey(phone, from), now) == 1)
        authAccounts_.Failed(phone, now);
}

void WebGuard::AuthSucceeded(const std::string& phone, const std::string& address) {
    const std::string from = sk::AddressKey(address);
    authPairs_.Succeeded(sk::FailureKey(phone, from));
    Owner& owner = owners_[phone];
    std::erase(owner.addresses, from);
    owner.addresses.push_back(from);
    constexpr std::size_t kOwnAddresses = 4;
    if (owner.addresses.size() > kOwnAddresses)
        owner.addresses.erase(owner.addresses.begin());
    owner.codeTries = 0;
}

bool WebGuard::CodeTried(const std::string& phone, std::int64_t sent) {
    Owner& owner = owners_[phone];
    if (owner.codeSent != sent) {
        owner.codeSent = sent;
        owner.codeTries = 0;
    }
    const int tries = std::max(settings_.AuthAttempts, 1);
    return ++owner.codeTries <= tries;
}

bool WebGuard::PinLocked(int client, const std::string& address, std::int64_t now) const {
    const std::string who = std::to_string(client), from = sk::AddressKey(address);
    if (pinClients_.Locked(who, now) || pinAddresses_.Locked(from, now))
        return true;
    return pinAll_.Locked("", now) &&
           (pinClients_.Failures(who, now) > 0 || pinAddresses_.Failures(from, now) > 0);
}

void WebGuard::PinFailed(int client, const std::string& address, std::int64_t now) {
    pinClients_.Failed(std::to_string(client), now);
    pinAddresses_.Failed(sk::AddressKey(address), now);
    pinAll_.Failed("", now);
}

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
    return AskWindow(commands_[std::to_string(client) + " " + std::string(command)], limit, kCommandWindow,
                     now);
}

void WebGuard::Prune(std::int64_t now) {
    const std::size_t entries =
        codesByPhone_.size() + codesByAddress_.size() + routePrices_.size() + commands_.size();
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
    sweep(commands_, kCommandWindow, [](Window& w) -> std::deque<std::int64_t>& { return w.times; });
    entriesAtPrune_ = codesByPhone_.size() + codesByAddress_.size() + routePrices_.size() + commands_.size();
}

}  // namespace mobgate
