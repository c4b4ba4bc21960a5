// What keeps the passengers' port, which faces the internet, from being turned against
// the passengers: codes by SMS bounded per phone and per address; failed logins and PIN
// checks that lock what is the stranger's (his address, his pair of account and address)
// for a growing time, never the owner at his own address; route prices and the commands
// that write or call bounded per passenger; a plausibility test for the numbers a code is
// asked for.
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
#include <vector>

#include "servicekit/failure_limiter.h"
#include "servicekit/password_guard.h"

namespace mobgate {

struct ServerProperties;

struct WebGuardSettings {
    int CodeInterval = 60;         // seconds between two codes for one phone
    int CodeDayLimit = 5;          // codes for one phone in 24 hours
    int CodeAddressLimit = 10;     // codes asked from one address in an hour
    int AuthAttempts = 5;          // failed logins of one account from one address that lock the pair
    int AuthAddressAttempts = 20;  // failed logins from one address that lock it; addresses failing one
                                   // account that slow the account
    int AuthLockTime = 300;        // seconds of the first lock; each failure after it doubles it
    int RoutePriceLimit = 30;      // route prices a minute for one passenger
    int PinFailureLimit = 100;  // failed PIN checks of every passenger in a row before the checks turn strict
    int OrderLimit = 10;        // new orders of one passenger in ten minutes
    int OrderAddressLimit = 100;  // new orders from one address in ten minutes (passengers behind an
                                  // operator's shared address)
};

// The settings row's columns of the same names with the WEB prefix.
WebGuardSettings GuardSettingsOf(const ServerProperties& p);

// A number an SMS can reach: digits with an optional leading "+", 5 to 15 of them; when
// the office has set its federal or international prefix with its length, the number
// must have one of those forms.
bool IsPlausiblePhone(std::string_view phone, const ServerProperties& p);

// The number reduced to the digits that name the subscriber: the office's federal and
// international prefixes (the latter with or without its "+") taken off, so that
// 89990000101, +79990000101 and 79990000101 are one number. Digits of no office form
// stay as they are, and so does a text that is not digits after an optional "+".
std::string NationalNumber(std::string_view phone, const ServerProperties& p);

// The connections the web port takes at once: the setting when it is above 0; otherwise
// what the process's descriptor limit leaves beside the office's drivers, the database and
// the logs, so that passengers can never take the descriptors the drivers need.
std::size_t WebConnectionLimit(int setting, std::size_t drivers);

// How long a pending code by SMS logs in: after that the old password alone does.
constexpr std::int64_t kCodeLifetime = 3600;

class WebGuard {
  public:
    WebGuard();
    void Configure(const WebGuardSettings& s);
    const WebGuardSettings& Settings() const { return settings_; }
    void Clear();

    enum class Code { Allowed, TooSoon, DayLimit, AddressLimit };
    // Whether a code may be sent to the phone now; an allowed one is counted. `phone` is
    // the number in its national form, so each written form shares one allowance.
    Code AskCode(const std::string& phone, const std::string& address, std::int64_t now);

    // Whether a login is looked at now. Locked: the pair of account and address, or the
    // address, failed too often, or the account failed from too many addresses and this
    // is none of the addresses the owner logged in from; only a fresh code by SMS logs in
    // then (CodeTried), so guesses made meanwhile tell nothing.
    bool AuthLocked(const std::string& phone, const std::string& address, std::int64_t now) const;
    // A failed login: `phone` empty when no account has that number.
    void AuthFailed(const std::string& phone, const std::string& address, std::int64_t now);
    void AuthSucceeded(const std::string& phone, const std::string& address);
    // One try of a locked login at the account's code sent at `sent`; false when that
    // code has had its tries, so a lock leaves no room for guessing the code either.
    bool CodeTried(const std::string& phone, std::int64_t sent);

    // PIN checks of a logged-in passenger: locked per account and per address as logins
    // are; after too many failures of everyone together, any account or address with a
    // failure of its own is locked at once, while passengers without one are served.
    bool PinLocked(int client, const std::string& address, std::int64_t now) const;
    void PinFailed(int client, const std::string& address, std::int64_t now);

    enum class Route { Allowed, Refused, RefusedAgain };
    // Whether one more route price may be asked of the map service for the passenger (an
    // account, or an address while not logged in); a refusal after the first in the same
    // minute is RefusedAgain, so the log gets one line per minute and passenger.
    Route AskRoutePrice(const std::string& who, std::int64_t now);

    // Whether the passenger's command that writes to the database or starts a call (the
    // command's name) may run now: `limit` in ten minutes for each. Refused the same way.
    Route AskCommand(int client, std::string_view command, int limit, std::int64_t now);

    // Whether one more new order of the passenger, from the address, may be written now;
    // an allowed one is counted for both. Refused the same way.
    Route AskNewOrder(int client, const std::string& address, std::int64_t now);

  private:
    struct Codes {
        std::deque<std::int64_t> sent;  // times of the codes sent, within the day
    };
    struct Window {
        std::deque<std::int64_t> times;
        bool refusalLogged = false;
    };
    struct CodeTries {
        std::int64_t sent = 0;  // the code whose locked tries are counted
        int tries = 0;
    };
    Route AskWindow(Window& w, int limit, std::int64_t span, std::int64_t now);
    void Prune(std::int64_t now);

    WebGuardSettings settings_;
    std::unordered_map<std::string, Codes> codesByPhone_;
    std::unordered_map<std::string, Window> codesByAddress_;
    // Logins, with the owners' addresses spared the account's lock; PIN checks of
    // logged-in passengers.
    sk::PasswordGuard auth_, pin_;
    std::unordered_map<std::string, CodeTries> codeTries_;
    std::unordered_map<std::string, Window> routePrices_;
    std::unordered_map<std::string, Window> commands_;
    std::unordered_map<int, Window> ordersByClient_;
    std::unordered_map<std::string, Window> ordersByAddress_;
    std::size_t entriesAtPrune_ = 0;
};

}  // namespace mobgate
