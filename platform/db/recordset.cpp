/*
 * Keeps a query's rows in memory and reads them by column name at a cursor. Each access by name
 * goes through columnIndex(), which remembers where the last search ended; operator[] throws where
 * value() returns NULL, and locate() moves the cursor to a matching row.
 */
#include "platform/db/recordset.h"

#include "platform/db/error.h"
#include "platform/db/names.h"
#include "platform/db/same_value.h"

namespace dorvik::db {

namespace {
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
// value() returns a reference, so the NULL it hands out must outlive the call.
const Value kNull;
}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

Recordset::Recordset(std::vector<std::string> columns) : columns_(std::move(columns)) {
    for (std::size_t i = 0; i < columns_.size() && namesDistinct_; ++i)
        for (std::size_t j = i + 1; j < columns_.size(); ++j)
            if (SameName(columns_[i], columns_[j])) {
                namesDistinct_ = false;
                break;
            }
}

int Recordset::columnIndex(std::string_view name) const {
    const std::size_t n = columns_.size();
    // With duplicate names the search has to begin at 0, or it could return a later one than the
    // first.
    std::size_t i = namesDistinct_ ? searchStart_.at.load(std::memory_order_relaxed) : 0;
    if (i >= n)
        i = 0;
    for (std::size_t k = 0; k < n; ++k, ++i) {
        if (i == n)
            i = 0;
        if (SameName(columns_[i], name)) {
            // A find at column 2 makes the next search begin at 3; past the last column it wraps
            // to 0.
            if (namesDistinct_)
                searchStart_.at.store(i + 1, std::memory_order_relaxed);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Recordset::addRow(std::vector<Value> row) {
    // Short rows are filled with default values and long ones cut, so a column index fits each row
    // added here.
    row.resize(columns_.size());
    rows_.push_back(std::move(row));
}

const Value& Recordset::operator[](std::string_view column) const {
    int i = columnIndex(column);
    if (i < 0)
        throw DbError("Item cannot be found in the collection: column " + std::string(column));
    if (eof() || pos_ == npos)
        throw DbError("Either BOF or EOF is True, or the current record has been deleted.");
    return rows_[pos_][static_cast<std::size_t>(i)];
}

const Value& Recordset::value(std::string_view column) const {
    int i = columnIndex(column);
    if (i < 0 || eof() || pos_ == npos)
        return kNull;
    return rows_[pos_][static_cast<std::size_t>(i)];
}

bool Recordset::locate(std::string_view column, const Value& v) {
    int c = columnIndex(column);
    if (c < 0)
        return false;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (SameValue(rows_[r][static_cast<std::size_t>(c)], v)) {
            pos_ = r;
            return true;
        }
    }
    return false;
}

}  // namespace dorvik::db
