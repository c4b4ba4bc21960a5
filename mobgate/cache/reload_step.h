// One list of a refresh pass, its read apart from what it changes: the read may run on a
// reader's own connection while the main worker thread answers the drivers, and what it
// read is applied on the main worker thread afterwards, in a short step of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace mobgate {

struct ReloadStep {
    // The loader's name (its traces) and the line a failed read is logged after.
    std::string who, errorLine;
    // Fills what `apply` takes; touches nothing the main worker thread uses.
    std::function<void(dorvik::db::Connection&)> read;
    // Main worker thread only, after a read that succeeded.
    std::function<void()> apply;
};

// A step whose read keeps a value of type Rows for its apply: `read` fills it, `apply`
// takes it.
template <class Rows>
ReloadStep MakeReloadStep(std::string who, std::string errorLine,
                          std::function<void(dorvik::db::Connection&, Rows&)> read,
                          std::function<void(Rows&)> apply, Rows start = {}) {
    auto rows = std::make_shared<Rows>(std::move(start));
    return {std::move(who), std::move(errorLine),
            [rows, read = std::move(read)](dorvik::db::Connection& c) { read(c, *rows); },
            [rows, apply = std::move(apply)] { apply(*rows); }};
}

// A list the settings leave off: its place in the pass reads and changes nothing.
inline ReloadStep SkippedReloadStep(std::string who) {
    return {std::move(who), "SQL: ", [](dorvik::db::Connection&) {}, [] {}};
}

// Read on the main connection and applied at once; false, nothing applied, when the read
// failed (logged).
bool RunReloadStep(const ReloadStep& step);

// The reads of a pass run in turn on a reader's connection. A read the database refuses is
// logged as its loader logs it and leaves its list as it was; the others go on. A lost
// connection ends the pass (thrown on). `done[i]` tells whether step i was read.
void ReadReloadSteps(dorvik::db::Connection& c, const std::vector<ReloadStep>& steps,
                     std::vector<bool>& done);

}  // namespace mobgate
