#include "platform/db/recordset.h"

namespace dorvik::db {

namespace {
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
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

int Recordset::columnIndex(std::string_view name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (SameName(columns_[i], name))
            return static_cast<int>(i);
    }
    return -1;
}

void Recordset::addRow(std::vector<Value> row) {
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
