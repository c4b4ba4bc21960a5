// What keeps the passengers' port, which faces the internet, from being turned against
// the passengers: codes by SMS bounded per phone and per address, failed logins that lock
// the account and the address for a growing time, route prices bounded per passenger, and
// a plausibility test for the numbers a code is asked for.
//
// Main worker thread only (the web pass); times are seconds of the layer's clock, so tests
// step them. Every limit of 0 is switched off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mobgate {

struct ServerProperties;

struct WebGuardSettings {
    int CodeInterval = 60;         // seconds between two codes for one phone
    int CodeDayLimit = 5;          // codes for one phone in 24 hours
    int CodeAddressLimit = 10;     // codes asked from one address in an hour
    int AuthAttempts = 5;          // failed logins in a row that lock an account
    int AuthAddressAttempts = 20;  // failed logins in a row that lock an address
    int AuthLockTime = 300;        // seconds of the first lock; each failure after it doubles it
    int RoutePriceLimit = 30;      // route prices a minute for one passenger
};

// The settings row's columns of the same names with the WEB prefix.
WebGuardSettings GuardSettingsOf(const ServerProperties& p);

// A number an SMS can reach: digits with an optional leading "+", 5 to 15 of them; when
// the office has set its federal or international prefix with its length, the number
// must have one of those forms.
bool IsPlausiblePhone(std::string_view phone, const ServerProperties& p);

// The connections the web port takes at once: the setting when it is above 0; otherwise
// what the process's descriptor limit leaves beside the office's drivers, the database and
// the logs, so that passengers can never take the descriptors the drivers need.
std::size_t WebConnectionLimit(int setting, std::size_t drivers);

class WebGuard {
  public:
    void Configure(const WebGuardSettings& s) { settings_ = s; }
    const WebGuardSettings& Settings() const { return settings_; }
    void Clear();

    enum class Code { Allowed, TooSoon, DayLimit, AddressLimit };
    // Whether a code may be sent to the phone now; an allowed one is counted.
    Code AskCode(const std::string& phone, const std::string& address, std::int64_t now);

    // Whether the account or the address is locked now; a locked login is refused without
    // its password being looked at, so guesses made meanwhile tell nothing.
    bool AuthLocked(const std::string& phone, const std::string& address, std::int64_t now) const;
    // A failed login: `phone` empty when no account has that number.
    void AuthFailed(const std::string& phone, const std::string& address, std::int64_t now);
    void AuthSucceeded(const std::string& phone);

    enum class Route { Allowed, Refused, RefusedAgain };
    // Whether one more route price may be asked of the map service for the passenger (an
    // account, or an address while not logged in); a refusal after the first in the same
    // minute is RefusedAgain, so the log gets one line per minute and passenger.
    Route AskRoutePrice(const std::string& who, std::int64_t now);

  private:
    struct Failures {
        int count = 0;
        std::int64_t last = 0;
        std::int64_t lockedUntil = 0;
    };
    struct Codes {
        std::deque<std::int64_t> sent;  // times of the codes sent, within the day
    };
    struct Window {
        std::deque<std::int64_t> times;
        bool refusalLogged = false;
    };
    void Fail(std::unordered_map<std::string, Failures>& map, const std::string& key, int attempts,
              std::int64_t now);
    void Prune(std::int64_t now);

    WebGuardSettings settings_;
    std::unordered_map<std::string, Codes> codesByPhone_;
    std::unordered_map<std::string, Window> codesByAddress_;
    std::unordered_map<std::string, Failures> failedAccounts_, failedAddresses_;
    std::unordered_map<std::string, Window> routePrices_;
    std::size_t entriesAtPrune_ = 0;
};

}  // namespace mobgate
