#include "addrtool/classifier.h"

#include <iconv.h>
#include <shapefil.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace addrtool {

namespace {

std::string Cp866ToUtf8(const char* text) {
    std::string in(text ? text : "");
    while (!in.empty() && (in.back() == ' ' || in.back() == '\0')) in.pop_back();
    std::size_t start = in.find_first_not_of(' ');
    in.erase(0, start == std::string::npos ? in.size() : start);
    iconv_t cd = iconv_open("UTF-8", "CP866");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return in;
    std::string out(in.size() * 3 + 1, '\0');
    char* src = in.data();
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    while (srcLeft > 0 && iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
        // A byte CP866 does not define is kept out rather than ending the text.
        ++src;
        --srcLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

// One UTF-8 character's length from its first byte.
std::size_t CharLength(unsigned char c) {
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    return 4;
}

}  // namespace

bool LikeMatch(std::string_view value, std::string_view pattern) {
    if (pattern.empty())
        return value.empty();
    if (pattern.front() == '%') {
        for (std::size_t i = 0; i <= value.size(); ++i) {
            if (LikeMatch(value.substr(i), pattern.substr(1)))
                return true;
        }
        return false;
    }
    if (value.empty())
        return false;
    const std::size_t len = CharLength(static_cast<unsigned char>(value.front()));
    if (pattern.front() == '_')
        return LikeMatch(value.substr(len), pattern.substr(1));
    const std::size_t plen = CharLength(static_cast<unsigned char>(pattern.front()));
    if (plen != len || value.substr(0, len) != pattern.substr(0, plen))
        return false;
    return LikeMatch(value.substr(len), pattern.substr(plen));
}

std::string FindFileNoCase(const std::string& folder, const std::string& name) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string found = entry.path().filename().string();
        if (found.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < found.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(found[i])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        if (same && entry.is_regular_file(ec))
            return entry.path().string();
    }
    return {};
}

// The records the file can hold after its header, by the header's own lengths; -1 when
// the header cannot be read.
long long RecordsTheFileHolds(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return -1;
    const std::uintmax_t headerLength = head[8] | (head[9] << 8);
    const std::uintmax_t recordLength = head[10] | (head[11] << 8);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || recordLength == 0 || size < headerLength)
        return ec ? -1 : 0;
    return static_cast<long long>((size - headerLength) / recordLength);
}

void ReadTable(const std::string& path, const std::function<void(ClassifierRecord&&)>& each,
               const ReadNote& note) {
    std::unique_ptr<std::remove_pointer_t<DBFHandle>, void (*)(DBFHandle)> dbf(DBFOpen(path.c_str(), "rb"),
                                                                               DBFClose);
    if (!dbf)
        throw std::runtime_error("Не удалось открыть файл " + path);
    const int code = DBFGetFieldIndex(dbf.get(), "CODE");
    const int name = DBFGetFieldIndex(dbf.get(), "NAME");
    const int socr = DBFGetFieldIndex(dbf.get(), "SOCR");
    if (code < 0 || name < 0)
        throw std::runtime_error("Нет полей CODE и NAME в файле " + path);
    const std::string file = std::filesystem::path(path).filename().string();
    int count = DBFGetRecordCount(dbf.get());
    // A damaged or hostile header would keep the reading going for ever over records that
    // are not there.
    const long long held = RecordsTheFileHolds(path);
    if (held >= 0 && count > held) {
        if (note)
            note("Файл " + file + ": в заголовке записей " + std::to_string(count) + ", в файле помещается " +
                 std::to_string(held) + "; прочитано " + std::to_string(held));
        count = static_cast<int>(held);
    }
    for (int i = 0; i < count; ++i) {
        const char* codeText = DBFReadStringAttribute(dbf.get(), i, code);
        if (!codeText) {
            if (note)
                note("Файл " + file + ": запись " + std::to_string(i + 1) +
                     " не читается, чтение остановлено");
            return;
        }
        ClassifierRecord r;
        r.code = Cp866ToUtf8(codeText);
        if (DBFIsRecordDeleted(dbf.get(), i))
            continue;
        r.name = Cp866ToUtf8(DBFReadStringAttribute(dbf.get(), i, name));
        if (socr >= 0)
            r.socr = Cp866ToUtf8(DBFReadStringAttribute(dbf.get(), i, socr));
        each(std::move(r));
    }
}

bool Classifier::open(const std::string& folder, ReadNote note) {
    const std::string path = FindFileNoCase(folder, "KLADR.DBF");
    if (path.empty())
        return false;
    note_ = std::move(note);
    std::vector<ClassifierRecord> records;
    ReadTable(
        path, [&](ClassifierRecord&& r) { records.push_back(std::move(r)); }, note_);
    kladr_ = std::move(records);
    folder_ = folder;
    return true;
}

std::vector<ClassifierRecord> Classifier::localities(std::string_view a, std::string_view b) const {
    std::vector<ClassifierRecord> out;
    for (const auto& r : kladr_) {
        if (LikeMatch(r.code, a) && (b.empty() || !LikeMatch(r.code, b)))
            out.push_back(r);
    }
    return out;
}

std::vector<ClassifierRecord> Classifier::streets(std::string_view localityCode) const {
    std::vector<ClassifierRecord> out;
    const std::string path = FindFileNoCase(folder_, "STREET.DBF");
    if (path.empty())
        throw std::runtime_error("Файл STREET.DBF не найден");
    const std::string pattern = std::string(localityCode.substr(0, 11)) + "______";
    ReadTable(
        path,
        [&](ClassifierRecord&& r) {
            if (LikeMatch(r.code, pattern))
                out.push_back(std::move(r));
        },
        note_);
    return out;
}

std::map<std::string, std::vector<std::string>> Classifier::houses(std::string_view localityCode) const {
    // One pass over DOMA for the whole locality: the file holds the houses of the whole
    // country, too many to scan again for every street.
    std::map<std::string, std::vector<std::string>> out;
    const std::string path = FindFileNoCase(folder_, "DOMA.DBF");
    if (path.empty())
        throw std::runtime_error("Файл DOMA.DBF не найден");
    const std::string prefix(localityCode.substr(0, 11));
    ReadTable(
        path,
        [&](ClassifierRecord&& r) {
            if (r.code.size() == 19 && r.code.compare(0, prefix.size(), prefix) == 0)
                out[r.code.substr(0, 15)].push_back(std::move(r.name));
        },
        note_);
    return out;
}

}  // namespace addrtool
