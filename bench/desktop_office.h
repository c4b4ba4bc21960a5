// What the desktop benchmarks share: a test database filled with the benchmark's rows and
// the data module logged in to it, and a main that runs the benchmarks offscreen.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <functional>
#include <memory>

#include "database/testsupport/testdb.h"
#include "desktop/core/data/connection.h"
#include "desktop/core/data/dm.h"
#include "desktop/core/data/session.h"
#include "platform/db/connection.h"

namespace bench {

struct Office {
    std::unique_ptr<dorvik::test::TestDatabase> db;
    std::unique_ptr<dorvik::desktop::TDM> dm;
};

// Opens the data module on the office's database as employee 1.
inline void OpenDataModule(Office& x) {
    x.dm = std::make_unique<dorvik::desktop::TDM>();
    dorvik::desktop::DbLink().def = x.db->def();
    dorvik::desktop::DbLink().loginName = QString::fromStdString(x.db->def().user);
    dorvik::desktop::DbLink().setLoginPassword(QString::fromStdString(x.db->def().password));
    dorvik::desktop::DbLink().OpenConnection();
    dorvik::desktop::Session().user.CurrentUserUniKey = 1;
}

// An office on a fresh SQLite database with the schema, the benchmark's rows written by
// `fill` in one transaction, and the data module logged in.
inline Office FilledOffice(const std::function<void(dorvik::db::Connection&)>& fill) {
    Office x;
    x.db = std::make_unique<dorvik::test::TestDatabase>(dorvik::db::Backend::SQLite, true, false);
    {
        auto c = x.db->connect();
        dorvik::db::Transaction tx(*c);
        fill(*c);
        tx.commit();
    }
    OpenDataModule(x);
    return x;
}

inline int RunOffscreen(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
