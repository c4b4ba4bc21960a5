// The map library the desktop program binds at run time: the program log, the local phone
// cache and the photo download here; the map itself in map_exports.cpp.
#include "outside/k_mapdraw/k_mapdraw.h"
#include "outside/k_mapdraw/copy_out.h"

#include <curl/curl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace {

using kmap::CopyOut;

// ---- log ----
std::mutex gLogMutex;
// Null while logging is off; read and changed only under gLogMutex.
std::FILE* gLog = nullptr;

// ---- phone cache ----
std::mutex gPhonesMutex;
// Phones_Add appends to this path. It keeps its old value after Phones_UnInit, so gPhonesOpen must
// be checked before it is used.
std::string gPhonesPath;
bool gPhonesOpen = false;
// Number text to key. Numbers are matched character by character, so "+7 900" and "+7900" are two
// entries.
std::map<std::string, int> gPhones;
int gPhonesMax = 0;

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string DirOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Asks about the folder, because the file itself may not exist yet. A failed query counts as
// local, and the fopen in Phones_Init then reports the trouble.
bool OnNetworkDrive(const std::string& path) {
    struct statfs fs {};
    if (statfs(DirOf(path).c_str(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x564C:        // NCP
        case 0x65735546UL:  // FUSE (sshfs and the like)
            return true;
        default:
            return false;
    }
}

// ---- download ----
size_t WriteToFile(char* data, size_t size, size_t n, void* user) {
    // libcurl expects the number of bytes taken. A short write, as on a full disk, returns less
    // and makes the transfer fail with CURLE_WRITE_ERROR.
    return std::fwrite(data, size, n, static_cast<std::FILE*>(user)) * size;
}

// Makes a folder with every missing parent, for this user only; true when it is there.
bool MakePath(const std::string& dir) {
    // Starts at 1 to step over a leading slash: "/a/b" makes "/a", then "/a/b".
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/')
            continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST also comes back when a plain file has that name, so the result is checked once more
    // as a folder that can be written and entered.
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// Downloaded photos go to the user's cache ($XDG_CACHE_HOME, else ~/.cache), made with its
// parents when a fresh account has none; where that cannot be written, to a private folder
// of this process under the temporary folder.
std::string DownloadFolder() {
    static std::mutex m;
    // Kept between calls, so one process reuses one temporary folder; m guards it.
    static std::string fallback;
    std::string base;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h == '/')
        base = std::string(h) + "/.cache";
    if (!base.empty() && MakePath(base + "/dorvik/photos"))
        return base + "/dorvik/photos";
    std::lock_guard lock(m);
    // MakePath also brings the folder back if something removed it while the program ran.
    if (fallback.empty() || !MakePath(fallback)) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/dorvik-photos-XXXXXX";
        // mkdtemp replaces the six X in place, so pattern holds the real name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            return {};
        fallback = pattern;
    }
    return fallback;
}

}  // namespace

// Closes the old cache before anything can fail, so every result except kPhonesReady leaves the
// cache closed and empty.
int Phones_Init(const char* cacheFile) {
    std::lock_guard lock(gPhonesMutex);
    gPhonesOpen = false;
    gPhones.clear();
    gPhonesMax = 0;
    if (!cacheFile || !*cacheFile)
        return kPhonesFailed;
    std::string path = cacheFile;
    if (OnNetworkDrive(path))
        return kPhonesNetworkDrive;
    // Append mode creates a missing file and proves it can be written, without touching what it
    // holds.
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f)
        return errno == EACCES || errno == EROFS || errno == EPERM ? kPhonesNotWritable : kPhonesFailed;
    std::fclose(f);
    // One "key;number" line per entry; a later line for a number replaces an earlier one.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto semi = line.find(';');
        if (semi == std::string::npos)
            continue;
        char* end = nullptr;
        long key = std::strtol(line.c_str(), &end, 10);
        // The number must run right up to the semicolon: "12;555" stores key 12 for "555", while
        // "x;555" and "12a;555" are skipped.
        if (end != line.c_str() + semi)
            continue;
        gPhones[line.substr(semi + 1)] = static_cast<int>(key);
        gPhonesMax = std::max(gPhonesMax, static_cast<int>(key));
    }
    gPhonesPath = path;
    gPhonesOpen = true;
    return kPhonesReady;
}

int Phones_UnInit() {
    std::lock_guard lock(gPhonesMutex);
    gPhonesOpen = false;
    gPhones.clear();
    gPhonesMax = 0;
    return 1;
}

// 0 stands for an unknown number as well as for a closed cache.
int Phones_GetPhoneKey(const char* phone) {
    std::lock_guard lock(gPhonesMutex);
    if (!gPhonesOpen || !phone)
        return 0;
    auto it = gPhones.find(phone);
    return it == gPhones.end() ? 0 : it->second;
}

int Phones_GetMaxPhoneKey() {
    std::lock_guard lock(gPhonesMutex);
    return gPhonesOpen ? gPhonesMax : 0;
}

// Appends to the file first and then updates the map, so a file that cannot be opened leaves the
// map unchanged. Adding a known number again appends a second line, and the later one wins at the
// next Phones_Init.
int Phones_Add(int key, const char* phone) {
    std::lock_guard lock(gPhonesMutex);
    if (!gPhonesOpen || !phone || !*phone)
        return 0;
    std::string number = phone;
    // A line break inside the number would split the entry into two lines when the file is read
    // back.
    if (number.find_first_of("\r\n") != std::string::npos)
        return 0;
    std::FILE* f = std::fopen(gPhonesPath.c_str(), "a");
    if (!f)
        return 0;
    std::fprintf(f, "%d;%s\n", key, number.c_str());
    std::fclose(f);
    gPhones[number] = key;
    // Grows only: giving a number a smaller key does not lower the maximum.
    gPhonesMax = std::max(gPhonesMax, key);
    return 1;
}

// The old log is closed first, so a null or empty name, or a failed open, leaves logging off.
int kLOG_init(const char* logFile) {
    std::lock_guard lock(gLogMutex);
    if (gLog) {
        std::fclose(gLog);
        gLog = nullptr;
    }
    if (!logFile || !*logFile)
        return 0;
    gLog = std::fopen(logFile, "ab");
    if (!gLog)
        return 0;
    ::fchmod(fileno(gLog), 0600);
    return 1;
}

// Writes the text as given and adds no line end; the caller brings its own.
int kLOG_add_line(const char* line) {
    std::lock_guard lock(gLogMutex);
    if (!gLog || !line)
        return 0;
    std::size_t n = std::strlen(line);
    // One write per line, flushed at once, so lines of two threads never mix and a crash
    // loses nothing written before it.
    bool ok = std::fwrite(line, 1, n, gLog) == n && std::fflush(gLog) == 0;
    return ok ? 1 : 0;
}

int kLOG_close() {
    std::lock_guard lock(gLogMutex);
    if (!gLog)
        return 0;
    std::fclose(gLog);
    gLog = nullptr;
    return 1;
}

// Runs the whole download on the calling thread and returns 0 with the local path in the buffer.
// Codes 1 to 6 mean it stopped before any transfer; larger ones are explained where they are
// built.
int K_HTTP_FILE(const char* request, char* resultBuf1025) {
    if (!request)
        return 1;
    Json::CharReaderBuilder b;
    Json::Value v;
    std::string errs;
    std::istringstream in(request);
    if (!Json::parseFromStream(b, in, &v, &errs) || !v.isObject())
        return 1;
    if (v.get("CMD", "").asString() != "GETFILE")
        return 2;
    std::string server = v.get("SERVER", "").asString();
    // KEY may come as text or as a number. toStyledString ends its output with a line break, which
    // the trimming below removes before the digit check.
    std::string key = v.get("KEY", "").isString() ? v["KEY"].asString() : v.get("KEY", "").toStyledString();
    while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
    // The key names the local file: only a plain number may do that.
    if (server.empty() || key.empty() || key.find_first_not_of("0123456789") != std::string::npos)
        return 3;
    while (!server.empty() && server.back() == '/') server.pop_back();
    if (server.rfind("http://", 0) != 0 && server.rfind("https://", 0) != 0)
        server = "http://" + server;
    const std::string url = server + "/GetPicture?KEY=" + key;
    const std::string folder = DownloadFolder();
    if (folder.empty())
        return 5;
    const std::string path = folder + "/" + key + ".download";
    // The host's buffer holds 1024 characters and the terminator. CopyOut would cut a longer path
    // silently, and a cut path names no file.
    if (path.size() > 1024)
        return 4;

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 5;
    CURL* curl = curl_easy_init();
    if (!curl) {
        std::fclose(f);
        return 6;
    }
    const std::string user = v.get("USERNAME", "").asString();
    const std::string password = v.get("PASSWORD", "").asString();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, f);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // Keeps libcurl from using signals for its timeouts, which matters in a host with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // fclose stands first so that the file is closed in every case and a failed last flush counts
    // as a failed download. Redirects are not followed, so a 302 is a failure too.
    bool ok = std::fclose(f) == 0 && rc == CURLE_OK && status == 200;
    if (!ok) {
        std::remove(path.c_str());
        // A transfer error outranks the HTTP status: a timeout, curl code 28, gives 38, while a
        // 404 answer gives 1404.
        return rc != CURLE_OK ? 10 + static_cast<int>(rc) : 1000 + static_cast<int>(status);
    }
    CopyOut(resultBuf1025, 1025, path);
    return 0;
}
