// Ini files with the profile-string rules of GetPrivateProfileString,
// GetPrivateProfileInt and WritePrivateProfileString.
//
// Reading: lines end in LF or CR LF (a UTF-8 byte order mark is skipped); blanks around
// lines, keys and values are trimmed; "[name]" opens a section (the name runs to the last
// ']'); "key=value" splits at the first '=', so values may hold '=' and inner blanks;
// section and key names match without regard to case (ASCII, Latin-1 and Cyrillic
// letters); the first section and the first key of a name win. A value enclosed in a
// pair of equal quotes (' or ") is read without them. Lines starting with ';' are
// comments. Text is UTF-8, taken as it is.
//
// Writing updates the value in place (the key keeps its spelling), adds a missing key
// after the last line of its section and a missing section at the end of the file, and
// keeps every other line, comments and blank lines included; lines are written with LF.
// Each write re-reads the file and replaces it atomically (temporary file, fsync,
// rename): a new file gets mode 0600 (it holds a database password), an existing one
// keeps its mode and owner.
//
// The file is read again whenever it changed on disk since the last look, so several
// IniFile objects and processes see each other's writes (no locking between processes,
// as on Windows). An IniFile may be used from several threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace dorvik::sys {

class IniFile {
  public:
    explicit IniFile(std::string path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& Path() const { return path_; }

    // The file exists (and is a regular file).
    bool Exists() const;
    // Why a file that exists is no ini file its reader can use: it cannot be read, holds
    // bytes that are no text, or has a line before any [section] (nothing reads it). Empty
    // when it reads well, or does not exist.
    std::string Problem() const;

    // The key's value, or def (with trailing blanks removed, as Windows does) when the
    // file, the section or the key is missing. A key present with an empty value reads "".
    std::string GetString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // Optional blanks, optional sign, then decimal digits up to the first other
    // character ("12abc" 12, "abc" 0, "0x10" 0); 32-bit wrap-around as Windows. def when
    // the key is missing or its value is empty.
    int GetInt(std::string_view section, std::string_view key, int def) const;
    // GetInt != 0 (so "2" reads on); def when the key is missing or empty.
    bool GetFlag(std::string_view section, std::string_view key, bool def) const;
    // The key is present in the section.
    bool HasKey(std::string_view section, std::string_view key) const;

    // False when the file cannot be written (or exists but cannot be read), or when the
    // section is empty or holds ']' or a line break, the key is empty, holds '=' or a line
    // break or starts with ';' or '[', or the value holds a line break; nothing is written
    // then. Leading blanks of the value are dropped (WritePrivateProfileString does
    // the same), so a value is read back as written unless it ends in blanks or is
    // enclosed in quotes.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);
    // Writes "1" or "0".
    bool WriteFlag(std::string_view section, std::string_view key, bool value);

  private:
    struct Cache;
    std::string path_;
    std::unique_ptr<Cache> cache_;
};

// The folder in which a program keeps its settings and what it writes as it runs (its ini
// file, dorvik.ini and dorvik.udl, day logs, crash logs, the photo server's photos): the
// folder named by the environment variable DORVIK_STATE_DIR when it is set and not empty,
// else the program's own folder, as an office installs it. What the program is built with
// (libraries, templates, sounds) stays beside the program.
std::string StateFolder(const std::string& programFolder);
// DORVIK_STATE_DIR names a folder that is not there (empty when it is unset or fine).
std::string StateFolderProblem();

}  // namespace dorvik::sys
