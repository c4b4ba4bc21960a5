// Fills a benchmark's tables fast: rows of one INSERT's shape, many to a statement, in one
// transaction.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/catalogue.h"

namespace dorvik::bench {

// Inserts `rows` rows after `head` ("INSERT INTO T (a, b) VALUES "), `columns` values each,
// in packs of 400; `row` appends the values of row n.
inline void Fill(db::Connection& c, const std::string& head, int columns, long long rows,
                 const std::function<void(long long, std::vector<db::Value>&)>& row) {
    db::Transaction tx(c);
    std::string one = "(";
    for (int i = 0; i < columns; ++i) one += i ? ", ?" : "?";
    one += ")";
    for (long long at = 0; at < rows; at += 400) {
        const long long n = std::min<long long>(400, rows - at);
        std::string sql = head;
        std::vector<db::Value> args;
        for (long long i = 0; i < n; ++i) {
            sql += i ? ", " + one : one;
            row(at + i, args);
        }
        c.exec(sql, args);
    }
    tx.commit();
}

}  // namespace dorvik::bench
