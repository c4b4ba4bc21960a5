/*
 * Reads and edits ini files through a cached list of parsed lines, each kept with its text, so a
 * rewrite carries over the lines it did not touch. A lookup locks the cache, lets Refresh compare
 * the file's stat data with the remembered stamp, and parses again only on a difference. A write
 * does the same refresh, edits a copy of the lines, replaces the file on disk and only then moves
 * the copy into the cache. Problem and Exists go straight to the disk. The free functions at the
 * end choose the state folder from the environment.
 */
#include "platform/sys/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace dorvik::sys {

namespace {

// Blanks as the profile functions see them (CR and ^Z included).
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

// The result is a view into the caller's text and lives no longer than it; all-blank input gives
// an empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Next code point of UTF-8 text; a stray byte stands for itself (as 0xDC00 + byte) so any
// byte sequence compares consistently.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 0xD0 >> 5 is 6, so two bytes; a
    // continuation byte such as 0x90 fits no pattern and gets 0.
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 1) {
        ++i;
        return b;
    }
    // Even a bad or cut-off sequence consumes one byte, so i moves on each call and the loop in
    // SameName ends.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xDC00 + b;
    }
    // Keeps the payload bits of the first byte. For 0xD0 0x90 the mask is 0x1F, leaving 0x10; the
    // loop then makes 0x10 << 6 | 0x10 = 0x410, the letter А.
    char32_t cp = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xDC00 + b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

// Lower case for the letters ini names are written in: ASCII, Latin-1 and Cyrillic.
char32_t FoldCase(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    // 0xD7 is the multiplication sign, which sits among the capitals and has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;  // А..Я
    // These capitals lie 80 below their small letters: Ё 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;  // Ѐ..Џ, Ё among them
    return c;
}

bool SameName(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j)))
            return false;
    }
    // Both texts must end together, so "Port" and "Ports" differ.
    return i == a.size() && j == b.size();
}

// A value enclosed in a pair of equal quotes loses them (PROFILE_CopyEntry).
std::string_view StripQuotes(std::string_view v) {
    // The size test keeps a lone quote from serving as both ends. Only the outer pair goes; quotes
    // inside it stay.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// RtlUnicodeStringToInteger in base 10: blanks, sign, digits; 32-bit wrap-around.
int ParseProfileInt(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    bool minus = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        minus = s[i] == '-';
        ++i;
    }
    // Unsigned arithmetic lets overflow wrap instead of being undefined: 4294967297 reads 1, and
    // 3000000000 reads -1294967296 after the cast.
    std::uint32_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10u + static_cast<std::uint32_t>(s[i] - '0');
    if (minus)
        v = 0u - v;
    return static_cast<int>(v);
}

// WriteString refuses such text, because a '\n' inside a name or value would come back as a
// separate line on the next Parse.
bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The text member is what gets written back, while kind, name and value serve lookups. They must
// agree, so a changed key line is built anew rather than patched.
struct Line {
    enum Kind { kOther, kSection, kKey };
    std::string text;  // as read, without the line end
    Kind kind = kOther;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed (quotes kept)
};

Line ParseLine(std::string text) {
    Line line;
    line.text = std::move(text);
    // t points into line.text, which must stay unchanged until name and value are copied out.
    std::string_view t = Trim(line.text);
    if (t.empty() || t.front() == ';')
        return line;
    if (t.front() == '[') {
        // With the last ']' as the end, "[a]b]" names the section "a]b"; anything after that
        // bracket is ignored for the name.
        auto close = t.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = Line::kSection;
            line.name = std::string(Trim(t.substr(1, close - 1)));
            return line;
        }
        // No ']': read as a key line, as Windows does.
    }
    // Without '=' eq is npos, so substr takes the whole line as the name and the key is present
    // with an empty value.
    auto eq = t.find('=');
    std::string_view name = Trim(t.substr(0, eq));
    if (name.empty())
        return line;
    line.kind = Line::kKey;
    line.name = std::string(name);
    if (eq != std::string_view::npos)
        line.value = std::string(Trim(t.substr(eq + 1)));
    return line;
}

// Tells whether a file changed without reading it. A replacement by rename normally shows as
// another inode even at equal size, and ctime moves even when mtime is set back.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp StampOf(const struct stat& st) {
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool ReadAll(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes is the end of the file and counts as success; a negative count is a failed
        // read, after which out may hold part of the content.
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// One write may take fewer bytes than offered, so the loop drops what went out and offers the
// rest.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file a write must replace: the target of a symbolic link, the path itself otherwise.
std::string WriteTarget(const std::string& path) {
    // Renaming onto a link would replace the link and leave its target as it was. A link that
    // cannot be resolved falls through to the path itself.
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string r(real);
            std::free(real);
            return r;
        }
    }
    return path;
}

// Temporary file beside the target, fsync, rename over it, fsync the folder. A new file
// gets 0600; an existing one keeps its mode (set-id bits dropped) and, where allowed, its
// owner; when the group cannot be kept the group bits are dropped, so the new file is
// never readable by more users than the old one.
bool ReplaceFile(const std::string& path, std::string_view content) {
    const std::string target = WriteTarget(path);
    auto slash = target.rfind('/');
    // The temporary file shares the target's folder because rename works only within one file
    // system. "/etc/a.ini" gives "/etc", "/a.ini" gives "/", and a bare "a.ini" gives ".".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    struct stat old;
    const bool existed = ::stat(target.c_str(), &old) == 0;
    mode_t mode = existed ? (old.st_mode & 0777) : 0600;

    std::string tmp = dir + "/." + base + ".XXXXXX";
    // mkostemp fills in the X's in place, so tmp then holds the real name for the rename and
    // unlink below.
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    if (existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // When fchown is refused, access tied to an identity that was not kept is cut: with both
        // owner and group foreign, 0664 loses 0070 and 0007 and becomes 0600.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            if (old.st_gid != ::getegid())
                mode &= ~static_cast<mode_t>(0070);
            if (old.st_uid != ::geteuid())
                mode &= ~static_cast<mode_t>(0007);
        }
    }
    // fsync has to finish before the rename, or a crash could leave the target's name on content
    // that never reached the disk.
    ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    // close can report a late write error, which also cancels the rename.
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Makes the rename itself durable. A failure here does not change the result, since the target
    // is already replaced.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace

// The parsed picture of the file, shared by lookups and writes. Its methods do not lock: the
// caller holds mutex and runs Refresh before using lines. Problem and WriteString also create
// local instances just to parse or serialize.
struct IniFile::Cache {
    std::mutex mutex;
    bool known = false;  // lines/exists reflect the file as of stamp
    bool exists = false;
    bool readFailed = false;  // present but unreadable: never overwritten
    Stamp stamp;
    bool bom = false;
    std::vector<Line> lines;

    void Parse(std::string_view content) {
        lines.clear();
        // The mark comes off before parsing, or it would stick to the first line and hide a
        // "[section]" there; the flag lets Serialize put it back.
        bom = content.substr(0, 3) == "\xEF\xBB\xBF";
        if (bom)
            content.remove_prefix(3);
        // A last line without '\n' still counts, while a final '\n' adds no empty line:
        // "a=1\nb=2\n" gives two lines.
        while (!content.empty()) {
            auto nl = content.find('\n');
            std::string_view raw = content.substr(0, nl);
            if (!raw.empty() && raw.back() == '\r')
                raw.remove_suffix(1);
            lines.push_back(ParseLine(std::string(raw)));
            if (nl == std::string_view::npos)
                break;
            content.remove_prefix(nl + 1);
        }
    }

    // Reads the file again when it changed on disk (or was never read).
    void Refresh(const std::string& path) {
        struct stat st;
        readFailed = false;
        // A missing file is a known state, not a failure: lookups give defaults and a write may
        // create it.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            known = true;
            exists = false;
            lines.clear();
            bom = false;
            return;
        }
        // The stamp predates the read, so a change made during the read shows as a difference on
        // the next call.
        Stamp now = StampOf(st);
        if (known && exists && now == stamp)
            return;
        std::string content;
        if (!ReadAll(path, content)) {
            known = false;  // unreadable: reads give defaults, try again next time
            readFailed = true;
            exists = false;
            lines.clear();
            bom = false;
            return;
        }
        Parse(content);
        known = true;
        exists = true;
        stamp = now;
    }

    std::size_t FindSection(std::string_view name) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::kSection && SameName(lines[i].name, name))
                return i;
        return std::string::npos;
    }

    // End of the section that starts at line sec (the next section header or the end).
    std::size_t SectionEnd(std::size_t sec) const {
        std::size_t i = sec + 1;
        while (i < lines.size() && lines[i].kind != Line::kSection) ++i;
        return i;
    }

    // The pointer leads into lines, so the caller keeps the mutex and copies what it needs before
    // lines changes.
    const Line* FindKey(std::string_view section, std::string_view key) const {
        if (!exists || section.empty())
            return nullptr;
        std::size_t sec = FindSection(section);
        if (sec == std::string::npos)
            return nullptr;
        for (std::size_t i = sec + 1, end = SectionEnd(sec); i < end; ++i)
            if (lines[i].kind == Line::kKey && SameName(lines[i].name, key))
                return &lines[i];
        return nullptr;
    }

    // A file read with CR LF comes out with LF, and a last line that had no line end gains one.
    std::string Serialize() const {
        std::string out;
        if (bom)
            out += "\xEF\xBB\xBF";
        for (const Line& l : lines) {
            out += l.text;
            out += '\n';
        }
        return out;
    }
};

IniFile::IniFile(std::string path) : path_(std::move(path)), cache_(std::make_unique<Cache>()) {}

// Stands here because unique_ptr needs the complete Cache to destroy it, and the header only
// declares that type.
IniFile::~IniFile() = default;

std::string IniFile::Problem() const {
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    std::string content;
    if (!ReadAll(path_, content))
        return std::string("it cannot be read (") + std::strerror(errno) + ")";
    if (content.find('\0') != std::string::npos)
        return "it holds bytes that are no text";
    // A local Cache leaves the shared one untouched, so no lock is needed.
    Cache parsed;
    parsed.Parse(content);
    // Lookups start from a section header, so a key above the first one is out of reach; blank
    // lines and comments there are accepted.
    bool inSection = false;
    for (std::size_t i = 0; i < parsed.lines.size(); ++i) {
        const Line& line = parsed.lines[i];
        if (line.kind == Line::kSection)
            inSection = true;
        else if (line.kind == Line::kKey && !inSection)
            return "line " + std::to_string(i + 1) + " stands before any [section] line, so nothing reads it";
    }
    return {};
}

bool IniFile::Exists() const {
    struct stat st;
    return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view def) const {
    std::lock_guard lock(cache_->mutex);
    cache_->Refresh(path_);
    if (const Line* line = cache_->FindKey(section, key))
        return std::string(StripQuotes(line->value));
    while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
    return std::string(def);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int def) const {
    std::lock_guard lock(cache_->mutex);
    cache_->Refresh(path_);
    const Line* line = cache_->FindKey(section, key);
    if (!line)
        return def;
    std::string_view v = StripQuotes(line->value);
    // This also catches a bare pair of quotes, which is empty once stripped; "abc" is not empty
    // and reads 0, not def.
    if (v.empty())
        return def;
    return ParseProfileInt(v);
}

bool IniFile::GetFlag(std::string_view section, std::string_view key, bool def) const {
    return GetInt(section, key, def ? 1 : 0) != 0;
}

// Tells a key with an empty value from a missing one, which GetString with its default def cannot.
bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    std::lock_guard lock(cache_->mutex);
    cache_->Refresh(path_);
    return cache_->FindKey(section, key) != nullptr;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Names are trimmed as ParseLine will trim them. The checks then refuse names that would read
    // back differently: the key "a=b" would return as key "a".
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || section.find(']') != std::string_view::npos || HasLineBreak(section))
        return false;
    if (key.empty() || key.find('=') != std::string_view::npos || HasLineBreak(key) || key.front() == ';' ||
        key.front() == '[')
        return false;
    if (HasLineBreak(value))
        return false;
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);

    std::lock_guard lock(cache_->mutex);
    Cache& c = *cache_;
    // Picks up what others wrote since the last look, so the rewrite carries their changes along.
    c.Refresh(path_);
    // A write now would replace a file whose lines are unknown and lose them.
    if (c.readFailed)
        return false;
    // Work on a copy, so a failed write leaves the cache as the file is.
    std::vector<Line> lines = c.exists ? c.lines : std::vector<Line>{};
    // Matches what ParseLine would make of the same text: trailing blanks stay in text but not in
    // value.
    auto keyLine = [&](std::string_view name) {
        Line l;
        l.kind = Line::kKey;
        l.name = std::string(name);
        l.value = std::string(Trim(value));
        l.text = l.name + "=" + std::string(value);
        return l;
    };

    std::size_t sec = std::string::npos;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::kSection && SameName(lines[i].name, section)) {
            sec = i;
            break;
        }
    // A new section is set off by a blank line unless the file is empty or already ends in one.
    if (sec == std::string::npos) {
        if (!lines.empty() && !Trim(lines.back().text).empty())
            lines.push_back(ParseLine(""));
        lines.push_back(ParseLine("[" + std::string(section) + "]"));
        lines.push_back(keyLine(key));
    } else {
        std::size_t end = sec + 1;
        while (end < lines.size() && lines[end].kind != Line::kSection) ++end;
        std::size_t found = std::string::npos;
        for (std::size_t i = sec + 1; i < end; ++i)
            if (lines[i].kind == Line::kKey && SameName(lines[i].name, key)) {
                found = i;
                break;
            }
        if (found != std::string::npos) {
            lines[found] = keyLine(lines[found].name);  // the key keeps its spelling
        } else {
            // After the section's last non-blank line, so blank lines before the next
            // section stay between the sections.
            std::size_t at = end;
            while (at > sec + 1 && Trim(lines[at - 1].text).empty()) --at;
            // For "[a]", "x=1", "", "[b]" end is 3 and at steps back to 2, so the key lands right
            // below "x=1".
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), keyLine(key));
        }
    }

    Cache next;
    next.bom = c.exists && c.bom;
    next.lines = std::move(lines);
    if (!ReplaceFile(path_, next.Serialize())) {
        // Makes the next Refresh read the disk again instead of relying on the stamp.
        c.known = false;
        return false;
    }
    c.lines = std::move(next.lines);
    c.bom = next.bom;
    c.exists = true;
    struct stat st;
    // Taking the new file's stamp spares the next lookup a parse; without it the file is simply
    // read again.
    if (::stat(path_.c_str(), &st) == 0) {
        c.stamp = StampOf(st);
        c.known = true;
    } else {
        c.known = false;
    }
    return true;
}

bool IniFile::WriteInt(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteFlag(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

namespace {

// Set but empty counts as unset. The pointer belongs to the environment, so callers use it at once
// and do not store it.
const char* StateVariable() {
    const char* dir = std::getenv("DORVIK_STATE_DIR");
    return dir != nullptr && *dir != '\0' ? dir : nullptr;
}

}  // namespace

// Does not check that the folder exists; StateFolderProblem does.
std::string StateFolder(const std::string& programFolder) {
    const char* dir = StateVariable();
    return dir != nullptr ? std::string(dir) : programFolder;
}

std::string StateFolderProblem() {
    const char* dir = StateVariable();
    struct stat st {};
    // stat follows links, so a link to a folder passes, while a plain file or a missing path is
    // reported.
    if (dir == nullptr || (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)))
        return {};
    return std::string("DORVIK_STATE_DIR=") + dir + " is no folder";
}

}  // namespace dorvik::sys
