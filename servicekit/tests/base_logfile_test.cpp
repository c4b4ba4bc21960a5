#include "servicekit/logfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace sk {
namespace {

// 14.12.2026 09:05:07 UTC and the two seconds around the following midnight.
constexpr std::time_t kMorning = 1797239107;
constexpr std::time_t kBeforeMidnight = 1797292799;  // 14.12.2026 23:59:59
constexpr std::time_t kAfterMidnight = 1797292801;   // 15.12.2026 00:00:01

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// Each test gets its own folder (whose name holds a dot, as real program folders may), local
// time in UTC and a clock it sets itself.
class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "sk.log.XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        if (const char* tz = getenv("TZ"))
            oldTz_ = tz;
        SetTz("UTC");
        now_ = kMorning;
        SetLogClock([this] { return now_.load(); });
    }

    void TearDown() override {
        SetLogClock(nullptr);
        GlobalLog().Close();
        SetAdvancedLog(0);
        if (oldTz_)
            setenv("TZ", oldTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static void SetTz(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

    std::string Base(const std::string& name = "k_mobgate.log") const { return (dir_ / name).string(); }

    fs::path dir_;
    std::atomic<std::time_t> now_{0};
    std::optional<std::string> oldTz_;
};

TEST(DayFileName, InsertsDateBeforeTheFilesOwnDot) {
    struct Case {
        std::string base;
        int year, month, day;
        std::string expected;
    };
    const Case cases[] = {
        {"k_mobgate.log", 2026, 12, 14, "k_mobgate_2026_12_14.log"},
        {"k_mobgate.log", 2014, 5, 1, "k_mobgate_2014_05_01.log"},
        {"/tmp/x.y/k_mobgate.log", 2026, 12, 14, "/tmp/x.y/k_mobgate_2026_12_14.log"},
        {"server", 2014, 5, 1, "server_2014_05_01"},
        // A dot in a folder name is not the file's: the day file stays in its folder.
        {"/tmp/x.y/server", 2014, 5, 1, "/tmp/x.y/server_2014_05_01"},
        {"./portlog7.log", 2026, 1, 2, "./portlog7_2026_01_02.log"},
        {"a.b.log", 2026, 1, 2, "a.b_2026_01_02.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DayFileName(c.base, c.year, c.month, c.day), c.expected) << c.base;
    }
}

TEST_F(LogTest, OpensTodaysFileInFolderWithDot) {
    CLogFile log;
    ASSERT_TRUE(log.Open(Base()));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(log.BaseName(), Base());
    const fs::path expected = dir_ / "k_mobgate_2026_12_14.log";
    EXPECT_EQ(log.CurrentPath(), expected.string());
    EXPECT_TRUE(fs::exists(expected));

    CLogFile plain;
    ASSERT_TRUE(plain.Open(Base("server")));
    EXPECT_TRUE(fs::exists(dir_ / "server_2026_12_14"));
}

TEST_F(LogTest, DayIsTheLocalDate) {
    SetTz("MSK-3");
    now_ = kBeforeMidnight;  // 02:59:59 on the 15th in Moscow
    CLogFile log;
    ASSERT_TRUE(log.Open(Base()));
    log.WriteLine("x");
    EXPECT_EQ(ReadFile(dir_ / "k_mobgate_2026_12_15.log"), "15.12.2026 02:59:59 x\r\n");
    EXPECT_EQ(LogTimeStamp(), "15.12.2026 02:59:59");
}

TEST_F(LogTest, LineFormat) {
    CLogFile log;
    ASSERT_TRUE(log.Open(Base()));
    log.WriteLine("PROGRAM: START");
    log.WriteLine("");  // still the stamp, the blank and CR LF
    log.WriteLine(" PROGRAM: Main Thread End.");
    log.WriteLine("Заказ №5");
    const std::string text = ReadFile(dir_ / "k_mobgate_2026_12_14.log");
    EXPECT_EQ(text,
              "14.12.2026 09:05:07 PROGRAM: START\r\n"
              "14.12.2026 09:05:07 \r\n"
              "14.12.2026 09:05:07  PROGRAM: Main Thread End.\r\n"
              "14.12.2026 09:05:07 Заказ №5\r\n");
    const std::regex line(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d [^\r\n]*)");
    for (const std::string& l : SplitLines(text)) EXPECT_TRUE(std::regex_match(l, line)) << l;
    EXPECT_EQ(LogTimeStamp(), "14.12.2026 09:05:07");
}

TEST_F(LogTest, WriteAppendsTextUnchanged) {
    CLogFile log;
    ASSERT_TRUE(log.Open(Base()));
    log.Write("");  // nothing at all
    log << LogTimeStamp() << " SMS: port " << 7 << " ready " << -12LL << "\r\n";
    log.Write("raw");
    EXPECT_EQ(ReadFile(dir_ / "k_mobgate_2026_12_14.log"),
              "14.12.2026 09:05:07 SMS: port 7 ready -12\r\nraw");
}

TEST_F(LogTest, ClosedLogDropsEverything) {
    CLogFile never;
    never.Write("x");
    never.WriteLine("y");
    never << "z";
    EXPECT_FALSE(never.IsOpen());
    EXPECT_EQ(never.CurrentPath(), "");

    CLogFile log;
    ASSERT_TRUE(log.Open(Base()));
    log.WriteLine("before");
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    log.WriteLine("after");
    // Not even a new day brings a closed log back.
    now_ = kAfterMidnight;
    log.WriteLine("next day");
    EXPECT_EQ(ReadFile(dir_ / "k_mobgate_2026_12_14.log"), "14.12.2026 09:05:07 before\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "k_mobgate_2026_12_15.log"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(LogTest, MidnightSplitsIntoTwoFiles) {
    CLogFile log;
    now_ = kBeforeMidnight;
    ASSERT_TRUE(log.Open(Base()));
    log.WriteLine("last of the day");
    now_ = kAfterMidnight;
    log.WriteLine("first of the next");
    log << "raw piece";  // raw writes follow the day as well
    EXPECT_EQ(ReadFile(dir_ / "k_mobgate_2026_12_14.log"), "14.12.2026 23:59:59 last of the day\r\n");
    EXPECT_EQ(ReadFile(dir_ / "k_mobgate_2026_12_15.log"),
              "15.12.2026 00:00:01 first of the next\r\nraw piece");
    EXPECT_EQ(log.CurrentPath(), (dir_ / "k_mobgate_2026_12_15.log").string());
}

TEST_F(LogTest, RestartOnSameDayAppends) {
    std::ofstream(dir_ / "k_mobgate_2026_12_14.log", std::ios::binary) << "from another run\r\n";
    {
        CLogFile log;
        ASSERT_TRUE(log.Open(Base()));
        log.WriteLine("PROGRAM: START");
        log.Close();
    }
    {
        CLogFile log;
        ASSERT_TRUE(log.Open(Base()));
        log.WriteLine("PROGRAM: START again");
        // Opening again while open must not truncate either.
        ASSERT_TRUE(log.Open(Base()));
        log.WriteLine("PROGRAM: reopened");
    }
    EXPECT_EQ(ReadFile(dir_ / "k_mobgate_2026_12_14.log"),
              "from another run\r\n"
              "14.12.2026 09:05:07 PROGRAM: START\r\n"
              "14.12.2026 09:05:07 PROGRAM: START again\r\n"
              "14.12.2026 09:05:07 PROGRAM: reopened\r\n");
}

TEST_F(LogTest, LevelFilter) {
    struct Case {
        int advanced;
        int level;
        bool written;
    };
    const Case cases[] = {
        {0, 0, true}, {0, 1, false}, {0, 2, false}, {1, 1, true}, {1, 2, false}, {2, 1, true}, {2, 2, true},
    };
    ASSERT_TRUE(GlobalLog().Open(Base()));
    std::string expected;
    for (const Case& c : cases) {
        SetAdvancedLog(c.advanced);
        const std::string text =
            "SQL: level " + std::to_string(c.level) + " with " + std::to_string(c.advanced);
        WriteLog(text, c.level);
        if (c.written)
            expected += "14.12.2026 09:05:07 " + text + "\r\n";
    }
    SetAdvancedLog(0);
    WriteLog("", 0);
    expected += "14.12.2026 09:05:07 \r\n";
    EXPECT_EQ(ReadFile(dir_ / "k_mobgate_2026_12_14.log"), expected);
}

// The day log holds phones, addresses and positions: only the service's own group reads it,
// a file an older run left readable for everyone included.
TEST_F(LogTest, DayFileIsReadableByTheServiceGroupOnly) {
    const fs::path older = dir_ / "k_depot_2026_12_14.log";
    std::ofstream(older) << "old line\r\n";
    fs::permissions(older, fs::perms(0644));
    CLogFile fresh, old;
    ASSERT_TRUE(fresh.Open(Base()));
    ASSERT_TRUE(old.Open(Base("k_depot.log")));
    for (const fs::path& file : {dir_ / "k_mobgate_2026_12_14.log", older})
        EXPECT_EQ(static_cast<int>(fs::status(file).permissions() & fs::perms::all), 0640) << file;
}

// A stranger's flood of lines of one kind: a few a second from each address and a few more
// from all of them are written; the count of the rest follows once the second is over, so
// the log grows by a bounded number of lines a second whatever the flood.
TEST_F(LogTest, LinesAPeerCausesAreLimitedPerKindAndAddressAndTheRestCounted) {
    ASSERT_TRUE(GlobalLog().Open(Base()));
    ResetLimitedLog();
    SetAdvancedLog(1);
    const std::string kind = "JAVA: ERROR COMMAND";
    auto flood = [&](const std::string& address, int lines, int level = 1) {
        for (int i = 0; i < lines; ++i) WriteLogLimited(kind, address, kind + ":line " + address, level);
    };
    flood("127.0.0.2", 100);
    flood("127.0.0.3", 100);
    flood("127.0.0.4", 3);
    flood("127.0.0.5", 50, 2);  // below AdvancedLog: neither written nor counted
    WriteLogLimited("SOCKET: line without CR LF", "127.0.0.2", "other kind", 0);
    // Thirty more addresses, one line each: the kind's share of the second is used up
    // after seven of them.
    for (int a = 10; a < 40; ++a) flood("127.0.1." + std::to_string(a), 1);
    FlushLimitedLog();  // the second still runs: nothing to tell yet
    now_ = now_ + 1;
    FlushLimitedLog();
    flood("127.0.0.2", 1);  // a new second: written again

    std::map<std::string, int> written;
    std::vector<std::string> told;
    for (const std::string& line : SplitLines(ReadFile(dir_ / "k_mobgate_2026_12_14.log"))) {
        const std::string text = line.substr(20);
        if (text.find("left out") != std::string::npos)
            told.push_back(line);
        else
            ++written[text];
    }
    EXPECT_EQ(written[kind + ":line 127.0.0.2"], 6);
    EXPECT_EQ(written[kind + ":line 127.0.0.3"], 5);
    EXPECT_EQ(written[kind + ":line 127.0.0.4"], 3);
    EXPECT_EQ(written["other kind"], 1);
    int others = 0;
    for (int a = 10; a < 40; ++a) others += written[kind + ":line 127.0.1." + std::to_string(a)];
    EXPECT_EQ(others, kLimitedPerKind - 13);
    const std::vector<std::string> expected = {
        "14.12.2026 09:05:08 JAVA: ERROR COMMAND from 127.0.0.2: 95 more such lines left out",
        "14.12.2026 09:05:08 JAVA: ERROR COMMAND from 127.0.0.3: 95 more such lines left out",
    };
    ASSERT_EQ(told.size(), 6u) << "the five largest counts one by one, the others together";
    std::sort(told.begin(), told.end());
    EXPECT_NE(std::find(told.begin(), told.end(), expected[0]), told.end());
    EXPECT_NE(std::find(told.begin(), told.end(), expected[1]), told.end());
    long long leftOut = 0;
    for (const std::string& line : told) {
        const std::size_t colon = line.rfind(": ");
        leftOut += std::stoll(line.substr(colon + 2));
    }
    EXPECT_EQ(leftOut, 95 + 95 + 23);
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [](const std::string& l) {
                                return l.find("from 20 more addresses: 20 more") != std::string::npos;
                            }),
              1);
}

// A line from outside is written with its first few hundred bytes and the length it had, cut
// where a character begins; a short one whole.
TEST_F(LogTest, LinesFromOutsideAreCutWithTheirLength) {
    ASSERT_TRUE(GlobalLog().Open(Base()));
    ResetLimitedLog();
    SetAdvancedLog(1);
    const std::string garbage(102400, 'Z');
    WriteLogLimited("JAVA: ERROR COMMAND", "127.0.0.2", "JAVA: ERROR COMMAND:" + garbage, 1);
    WriteLogLimited("JAVA: ERROR COMMAND", "127.0.0.3", "JAVA: ERROR COMMAND:short", 1);
    const std::vector<std::string> lines = SplitLines(ReadFile(dir_ / "k_mobgate_2026_12_14.log"));
    ASSERT_EQ(lines.size(), 2u);
    const std::string cut = lines[0].substr(20);
    EXPECT_EQ(cut, "JAVA: ERROR COMMAND:" + garbage.substr(0, kOutsideLineBytes - 20) + "... (102420 bytes)");
    EXPECT_EQ(lines[1].substr(20), "JAVA: ERROR COMMAND:short");

    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string cyrillic = "Ж";  // two bytes in UTF-8
    const Case cases[] = {
        {std::string(kOutsideLineBytes, 'a'), std::string(kOutsideLineBytes, 'a')},
        {std::string(kOutsideLineBytes + 1, 'a'),
         std::string(kOutsideLineBytes, 'a') + "... (" + std::to_string(kOutsideLineBytes + 1) + " bytes)"},
        // The cut falls inside the character at the limit: the character goes whole.
        {std::string(kOutsideLineBytes - 1, 'a') + cyrillic + "b",
         std::string(kOutsideLineBytes - 1, 'a') + "... (" + std::to_string(kOutsideLineBytes + 2) +
             " bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(CutOutsideText(c.text), c.expected) << c.text.size();
}

TEST_F(LogTest, UnusableFolderDropsLinesThenRetriesOnLaterDay) {
    // A missing folder, and a "folder" that is a file (which holds even for root).
    std::ofstream(dir_ / "plainfile") << "x";
    for (const fs::path& folder : {dir_ / "missing", dir_ / "plainfile"}) {
        now_ = kMorning;
        CLogFile log;
        const std::string base = (folder / "k_mobgate.log").string();
        EXPECT_FALSE(log.Open(base));
        EXPECT_FALSE(log.IsOpen());
        EXPECT_EQ(log.CurrentPath(), "");
        log.WriteLine("dropped");
        log << "dropped too";
        EXPECT_FALSE(log.IsOpen());
    }
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    // Once the folder is there, the open is tried again on the first line of a later day.
    now_ = kBeforeMidnight;
    CLogFile log;
    const std::string base = (dir_ / "missing" / "k_mobgate.log").string();
    EXPECT_FALSE(log.Open(base));
    fs::create_directory(dir_ / "missing");
    log.WriteLine("same day, still dropped");
    EXPECT_FALSE(log.IsOpen());
    now_ = kAfterMidnight;
    log.WriteLine("next day");
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(ReadFile(dir_ / "missing" / "k_mobgate_2026_12_15.log"), "15.12.2026 00:00:01 next day\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "missing" / "k_mobgate_2026_12_14.log"));
}

// A full disk played by the file size limit (no mount needed): past it a write is cut short
// and the next ones fail, as on a full disk. SIGXFSZ is ignored meanwhile, as it would kill
// the test.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved_;
        l.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() { Lift(); }
    void Lift() {
        if (lifted_)
            return;
        lifted_ = true;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool lifted_ = false;
};

// What the process writes to its standard error meanwhile, through a pipe: a file would
// meet the file size limit as well.
class CapturedStderr {
  public:
    CapturedStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK) != 0)
            return;
        read_ = fds[0];
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
    }
    ~CapturedStderr() {
        Restore();
        if (read_ >= 0)
            ::close(read_);
    }
    std::string Text() {
        Restore();
        std::string text;
        char buf[4096];
        for (ssize_t n; read_ >= 0 && (n = ::read(read_, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
        return text;
    }

  private:
    void Restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    int saved_ = -1, read_ = -1;
};

TEST_F(LogTest, AFullDiskLosesWholeLinesTellsOnceAndCountsThemWhenWritableAgain) {
    CLogFile log;
    ASSERT_TRUE(log.Open(Base()));
    const fs::path file = dir_ / "k_mobgate_2026_12_14.log";
    log.WriteLine("before");
    const std::string before = ReadFile(file);
    CapturedStderr err;
    {
        // Room for half of the next line: it would be torn.
        FileSizeLimit full(before.size() + 20);
        for (int i = 0; i < 5; ++i) log.WriteLine("a line that does not fit any more " + std::to_string(i));
        EXPECT_EQ(ReadFile(file), before) << "a piece of a line stayed in the file";
    }
    log.WriteLine("after");
    const std::string told = err.Text();
    // Told once, whatever number of lines was lost.
    EXPECT_NE(told.find("the day log " + file.string() + " cannot be written (File too large)"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("cannot be written", told.find("cannot be written") + 1), std::string::npos) << told;
    EXPECT_EQ(SplitLines(ReadFile(file)),
              (std::vector<std::string>{"14.12.2026 09:05:07 before",
                                        "14.12.2026 09:05:07 LOG: 5 line(s) could not be written to the day "
                                        "log and are lost (File too large)",
                                        "14.12.2026 09:05:07 after"}));

    // A second outage is told again, and the lines lost while even the count did not fit are
    // counted too.
    CapturedStderr again;
    {
        FileSizeLimit full(ReadFile(file).size());
        log.WriteLine("lost 1");
        log.WriteLine("lost 2");
    }
    log.WriteLine("back");
    EXPECT_NE(again.Text().find("cannot be written"), std::string::npos);
    const std::vector<std::string> lines = SplitLines(ReadFile(file));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3],
              "14.12.2026 09:05:07 LOG: 2 line(s) could not be written to the day log and are lost (File too "
              "large)");
    EXPECT_EQ(lines[4], "14.12.2026 09:05:07 back");
}

TEST_F(LogTest, ThreadsWriteWholeLinesAcrossMidnight) {
    CLogFile log;
    now_ = kBeforeMidnight;
    ASSERT_TRUE(log.Open(Base()));
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, this, t] {
            for (int i = 0; i < kLines; ++i) {
                // One thread moves the clock past midnight while the others keep writing.
                if (t == 0 && i == kLines / 2)
                    now_ = kAfterMidnight;
                // Lines of different lengths, some longer than a pipe's atomic write.
                std::string text = "JAVA: T" + std::to_string(t) + " #" + std::to_string(i) + " ";
                text.append(static_cast<std::size_t>((i * 37 + t * 11) % 5000), static_cast<char>('a' + t));
                log.WriteLine(text);
            }
        });
    }
    for (std::thread& th : threads) th.join();

    // The head is matched by a pattern, the long filler by hand (std::regex recurses per
    // character and would exhaust the stack on it).
    const std::regex head(R"((\d\d\.\d\d\.\d{4}) \d\d:\d\d:\d\d JAVA: T(\d) #(\d+) )");
    std::map<int, int> nextOf;  // per thread: its lines must come in its own order
    int total = 0;
    for (const auto& [file, date] : {std::pair{"k_mobgate_2026_12_14.log", "14.12.2026"},
                                     std::pair{"k_mobgate_2026_12_15.log", "15.12.2026"}}) {
        for (const std::string& l : SplitLines(ReadFile(dir_ / file))) {
            const std::size_t hash = l.find('#');
            const std::size_t headEnd = hash == std::string::npos ? std::string::npos : l.find(' ', hash);
            ASSERT_NE(headEnd, std::string::npos) << "mixed line of length " << l.size();
            const std::string headText = l.substr(0, headEnd + 1);
            std::smatch m;
            ASSERT_TRUE(std::regex_match(headText, m, head)) << "mixed line: " << headText;
            EXPECT_EQ(m[1].str(), date) << "a line stamped for one day in the other day's file";
            const int t = std::stoi(m[2].str());
            const int i = std::stoi(m[3].str());
            EXPECT_EQ(i, nextOf[t]) << "thread " << t;
            nextOf[t] = i + 1;
            const std::string filler = l.substr(headEnd + 1);
            EXPECT_EQ(filler, std::string(static_cast<std::size_t>((i * 37 + t * 11) % 5000),
                                          static_cast<char>('a' + t)));
            ++total;
        }
    }
    EXPECT_EQ(total, kThreads * kLines);
}

}  // namespace
}  // namespace sk
