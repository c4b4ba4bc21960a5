// Day log of the services and the map library: one file per local day, lines of
// "%d.%m.%Y %H:%M:%S", a blank, the text and CR LF.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace sk {

// The clock the log stamps its lines with and picks its day file by. Tests replace it
// to cross midnight; nullptr restores the system clock.
using LogClock = std::function<std::time_t()>;
void SetLogClock(LogClock clock);
std::time_t LogNow();

// Local time now as "%d.%m.%Y %H:%M:%S".
std::string LogTimeStamp();

// The day file name for a base name and a local date: "_%4.4d_%2.2d_%2.2d" inserted
// before the last "." of the file's own name, or appended when that name has none (a dot
// in a folder name never counts, or the day file would land in a folder that is not there).
std::string DayFileName(const std::string& baseName, int year, int month, int day);

class CLogFile {
  public:
    CLogFile() = default;
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;
    virtual ~CLogFile();

    // Opens (creating or appending to) today's file of the base name.
    bool Open(const std::string& baseName);
    void Close();
    bool IsOpen() const;

    // Appends the text unchanged; nothing while closed or for an empty text. Switches to
    // the new day's file first when the local date has changed.
    void Write(std::string_view text);
    CLogFile& operator<<(std::string_view text);
    CLogFile& operator<<(long long number);

    // Time stamp, a blank, the text and CR LF as one write, so lines of different
    // threads never mix. A line the file does not take (its disk full) is lost whole: the
    // first loss is told on standard error, and once the file takes lines again it first
    // says how many were lost.
    void WriteLine(std::string_view text);

    const std::string& BaseName() const { return baseName_; }
    // Path of the file now open (empty while closed).
    std::string CurrentPath() const;

  private:
    // Both take the moment once from the caller, so a line's stamp and the day file it
    // lands in always agree, even across midnight.
    bool OpenLocked(const std::string& baseName, std::time_t now);
    void RollIfNewDayLocked(std::time_t now);
    // The whole text or nothing: a text cut short (the disk full) is taken back. False, with
    // errno, when it was not written.
    bool WriteLocked(std::string_view bytes);
    void CloseLocked();

    mutable std::recursive_mutex lock_;
    int fd_ = -1;
    int month_ = 0;
    int year_ = 0;
    int day_ = 0;
    std::string baseName_;
    std::string path_;
    // Set by Open even when the day file could not be opened, so a later day retries;
    // cleared by Close, after which every write is dropped.
    bool active_ = false;
    // Lines that could not be written since the last one that could, and why.
    long long lost_ = 0;
    int lostErrno_ = 0;
};

// The process-wide log and its level filter (the ini setting AdvancedLog).
CLogFile& GlobalLog();
void SetAdvancedLog(int level);
int AdvancedLog();

// Writes the line to the global log when AdvancedLog is at least the level.
void WriteLog(std::string_view text, int level);

// While a thread handles what one peer sent, the lines it writes with WriteLog and
// WriteLogLimited are that peer's: its share of the log writes them to the global log, cut
// or left out past its bounds, so that no peer grows the log as fast as it can send.
class LogShare {
  public:
    virtual void WriteLine(std::string_view text) = 0;

  protected:
    ~LogShare() = default;
};
// The share the calling thread's lines pass from now on (null: none); returns the one before,
// to be set back.
LogShare* SetThreadLogShare(LogShare* share);

// What a line that carries bytes from outside (a received line, a request line, a name a
// peer sent) may hold: its first kOutsideLineBytes bytes, cut where a UTF-8 character
// begins, and then "... (<n> bytes)" with the length it had, so a flood of long lines
// cannot fill the disk and the log still tells what came.
inline constexpr std::size_t kOutsideLineBytes = 300;
std::string CutOutsideText(std::string_view text, std::size_t limit = kOutsideLineBytes);

// Lines a peer that has not logged in can cause at will (a refused line, a closed flooder,
// a connection's events) would let it fill the disk. Of one kind of line (a fixed text
// such as "JAVA: ERROR COMMAND") at most kLimitedPerAddress a second are written for one
// peer address and kLimitedPerKind a second for all addresses together; the others are
// counted, and once their second is over one line tells how many were left out:
// "<kind> from <address>: <n> more such lines left out".
inline constexpr int kLimitedPerAddress = 5;
inline constexpr int kLimitedPerKind = 20;

// Whether a line of the kind from the address may be written now; a line that may not is
// counted. The caller has already filtered by level.
bool AdmitLimitedLine(std::string_view kind, std::string_view address);
// WriteLog for such a line, cut by CutOutsideText.
void WriteLogLimited(std::string_view kind, std::string_view address, std::string_view text, int level);
// Writes the counts of the seconds that are over. The ports call it once a second, so the
// count of a flood that stopped is written too.
void FlushLimitedLog();
// Forgets every count (tests).
void ResetLimitedLog();

}  // namespace sk
