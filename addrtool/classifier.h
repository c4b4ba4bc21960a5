// The national street classifier's dBase tables (KLADR, STREET, DOMA), read with
// shapelib; names are stored in CP866 and come out as UTF-8.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace addrtool {

struct ClassifierRecord {
    std::string code;
    std::string name;
    std::string socr;
};

// The classifier's LIKE: "_" stands for one character, "%" for any run; the whole value
// must match.
bool LikeMatch(std::string_view value, std::string_view pattern);

// The path of `name` in `folder`, the file's own case whatever the case asked for; empty
// when there is none.
std::string FindFileNoCase(const std::string& folder, const std::string& name);

// What the reading of a table has to tell the user (a header that promises more records
// than the file holds, a record that could not be read); the window writes it in its log.
using ReadNote = std::function<void(const std::string&)>;

// Calls `each` for every record of the table; throws std::runtime_error when the file
// cannot be opened or lacks the CODE or NAME field. Never more records than the file can
// hold, whatever its header claims, and none after the first that cannot be read; each of
// these is told through `note`.
void ReadTable(const std::string& path, const std::function<void(ClassifierRecord&&)>& each,
               const ReadNote& note = {});

class Classifier {
  public:
    // Reads KLADR.DBF of the folder; false when the folder has none. `note` gets what the
    // reading of this and of the later tables has to tell.
    bool open(const std::string& folder, ReadNote note = {});
    bool isOpen() const { return !folder_.empty(); }

    // The localities whose code is like `a` and not like `b` (an empty `b`: no exclusion).
    std::vector<ClassifierRecord> localities(std::string_view a, std::string_view b = {}) const;
    // The streets of a locality code (its first 11 characters), every actuality.
    std::vector<ClassifierRecord> streets(std::string_view localityCode) const;
    // The house lists of every street of a locality, by the street's code (15 characters).
    std::map<std::string, std::vector<std::string>> houses(std::string_view localityCode) const;

  private:
    std::string folder_;
    std::vector<ClassifierRecord> kladr_;
    ReadNote note_;
};

}  // namespace addrtool
