// Rows read from the database with ADO's cursor moves and case-insensitive column names.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace dorvik::db {

class Recordset {
  public:
    Recordset() = default;
    explicit Recordset(std::vector<std::string> columns);

    const std::vector<std::string>& columns() const { return columns_; }
    // Index of the column, found without regard to case; -1 when there is none.
    int columnIndex(std::string_view name) const;
    bool hasColumn(std::string_view name) const { return columnIndex(name) >= 0; }

    void addRow(std::vector<Value> row);
    std::size_t recordCount() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const std::vector<Value>& row(std::size_t i) const { return rows_.at(i); }
    std::vector<Value>& row(std::size_t i) { return rows_.at(i); }

    // Cursor: a new recordset stands on its first row.
    bool eof() const { return pos_ >= rows_.size(); }
    void first() { pos_ = 0; }
    void last() { pos_ = rows_.empty() ? 0 : rows_.size() - 1; }
    void next() {
        if (pos_ == npos)
            pos_ = 0;
        else if (pos_ < rows_.size())
            ++pos_;
    }
    std::size_t position() const { return pos_; }
    void setPosition(std::size_t pos) { pos_ = pos; }

    // The column of the current row. An unknown column or a cursor off the rows is an
    // error, as it is for ADO.
    const Value& operator[](std::string_view column) const;
    const Value& field(std::string_view column) const { return (*this)[column]; }
    // The same, but a column the query did not return reads as NULL (loaders that
    // accept older databases).
    const Value& value(std::string_view column) const;

    // Moves to the first row whose column equals the value; stays put when none does.
    bool locate(std::string_view column, const Value& v);

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  private:
    // Where the next column search starts: a loader asks a row's columns in the same order
    // row after row, and each is then found at the first look. Only a hint, so a relaxed
    // atomic: two threads reading one recordset race for nothing but the place to look first.
    struct SearchStart {
        std::atomic<std::size_t> at{0};
        SearchStart() = default;
        // noexcept, so that a recordset still moves (not copies) where a vector grows.
        SearchStart(const SearchStart& o) noexcept : at(o.at.load(std::memory_order_relaxed)) {}
        SearchStart& operator=(const SearchStart& o) noexcept {
            at.store(o.at.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
    };

    std::vector<std::string> columns_;
    // No two columns share a name: a search may start anywhere and still find the first.
    bool namesDistinct_ = true;
    mutable SearchStart searchStart_;
    std::vector<std::vector<Value>> rows_;
    std::size_t pos_ = 0;
};

}  // namespace dorvik::db
