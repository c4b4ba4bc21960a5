/*
 * Turns the text of one HTTP request into a WebRequestState and a map of form fields.
 * TakeHeaderLine is fed one header line at a time and writes what it learns into the state. A GET
 * line hands its query to ParseUrlEncoded at once; for a body, only the length, the multipart flag
 * and the boundary are noted, and ParseUrlEncoded or ParseMultipartBody must be called on it
 * separately. No function here keeps data between calls, so everything that lasts is in the state
 * or map passed in.
 */
#include "depot/http_request.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace depot {

namespace {

// Gives 0 to 15, or -1 for any other character, so a caller must test for >= 0 before using the
// result.
int HexValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

char Lower(char ch) {
    // std::tolower is undefined for negative values other than EOF, and a plain char above 127 may
    // be negative; hence the cast first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
}

// The line begins with the prefix, compared without regard to case (ASCII).
bool StartsWithNoCase(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(line[i]) != Lower(prefix[i]))
            return false;
    }
    return true;
}

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0) {
    if (what.empty() || text.size() < what.size())
        return std::string_view::npos;
    // The sum on the left avoids an unsigned subtraction that could wrap; a start beyond the end
    // just finds nothing.
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        if (StartsWithNoCase(text.substr(i), what))
            return i;
    }
    return std::string_view::npos;
}

// The result is a view into the same text and lives no longer than it. A CR is dropped only at the
// end, where a line break may have left one.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The value of a header line after its colon.
std::string_view HeaderValue(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view{} : Trim(line.substr(colon + 1));
}

// A parameter of a header value ("form-data; name=\"IMAGE\"; filename=\"x.jpg\""): the
// quoted text (up to the next quote) or the bare token (up to ';' or a blank).
std::optional<std::string> HeaderParameter(std::string_view value, std::string_view name) {
    std::size_t pos = 0;
    while ((pos = FindNoCase(value, name, pos)) != std::string_view::npos) {
        // A whole parameter name only: "filename" must not answer for "name".
        const bool startsParam =
            pos == 0 || value[pos - 1] == ';' || value[pos - 1] == ' ' || value[pos - 1] == '\t';
        std::size_t p = pos + name.size();
        while (p < value.size() && (value[p] == ' ' || value[p] == '\t')) ++p;
        if (!startsParam || p >= value.size() || value[p] != '=') {
            // Resume after the rejected match. In "form-data; filename=x; name=IMAGE" the search
            // for "name" first hits inside "filename", where the character before it is 'e', and
            // then finds the real parameter after the blank.
            pos += name.size();
            continue;
        }
        ++p;
        while (p < value.size() && (value[p] == ' ' || value[p] == '\t')) ++p;
        if (p < value.size() && value[p] == '"') {
            const std::size_t end = value.find('"', p + 1);
            // Without a closing quote the rest of the value is taken.
            if (end == std::string_view::npos)
                return std::string(value.substr(p + 1));
            return std::string(value.substr(p + 1, end - p - 1));
        }
        std::size_t end = p;
        while (end < value.size() && value[end] != ';' && value[end] != ' ' && value[end] != '\t') ++end;
        return std::string(value.substr(p, end - p));
    }
    return std::nullopt;
}

}  // namespace

std::string UrlDecode(std::string_view text) {
    std::string out;
    // Decoding never lengthens the text, so this one reservation is enough.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '+') {
            out += ' ';
        } else if (ch == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, the slash.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            out += ch;
        }
    }
    return out;
}

// Four characters of six bits make 24 bits, written out as three bytes, less one for each "=".
// "TWFu" has the values 19, 22, 5, 46 and gives "Man"; "TQ==" gives only "M". Empty text decodes
// to an empty string, not to nothing.
std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t g = 0; g < text.size(); g += 4) {
        const bool last = g + 4 == text.size();
        std::uint32_t bits = 0;
        int pad = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char ch = text[g + i];
            int v;
            if (ch >= 'A' && ch <= 'Z')
                v = ch - 'A';
            else if (ch >= 'a' && ch <= 'z')
                v = ch - 'a' + 26;
            else if (ch >= '0' && ch <= '9')
                v = ch - '0' + 52;
            else if (ch == '+')
                v = 62;
            else if (ch == '/')
                v = 63;
            else if (ch == '=' && last && i >= 2)
                v = -1;
            else
                return std::nullopt;
            if (v < 0) {
                ++pad;
                // Padding still shifts in six zero bits, so the real bits keep their places in the
                // 24.
                v = 0;
            } else if (pad > 0) {
                return std::nullopt;  // a letter after the padding
            }
            bits = (bits << 6) | static_cast<std::uint32_t>(v);
        }
        out += static_cast<char>((bits >> 16) & 0xFF);
        if (pad < 2)
            out += static_cast<char>((bits >> 8) & 0xFF);
        if (pad < 1)
            out += static_cast<char>(bits & 0xFF);
    }
    return out;
}

// The method is skipped unread and the path is returned undecoded. A line without a blank gives an
// empty path and an empty query.
std::string ParseRequestLine(std::string_view line, std::string& query) {
    query.clear();
    std::size_t p = 0;
    while (p < line.size() && !std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    if (p >= line.size())
        return "";
    while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    std::size_t end = p;
    while (end < line.size() && line[end] != '?' && line[end] != ' ') ++end;
    std::string path(line.substr(p, end - p));
    if (end < line.size() && line[end] == '?')
        query = std::string(line.substr(end + 1));
    return path;
}

// Existing entries stay, and a repeated name takes the last value. From "KEY=1 HTTP/1.1" it stores
// KEY as "1"; the remaining "HTTP/1.1" has no equals sign, so the loop ends there.
void ParseUrlEncoded(std::string_view text, WebParameters& out) {
    std::size_t nameStart = 0;
    for (;;) {
        const std::size_t eq = text.find('=', nameStart);
        if (eq == std::string_view::npos)
            return;
        // A separator before the equals sign does not start a new name.
        std::size_t end = eq + 1;
        while (end < text.size() && text[end] != '&' && text[end] != ' ' && text[end] != '\0') ++end;
        WebRequestPart part;
        // The value is cut out before it is decoded, so an encoded "%26" becomes an ampersand
        // within the value and does not end it.
        part.data = UrlDecode(text.substr(eq + 1, end - eq - 1));
        out[std::string(text.substr(nameStart, eq - nameStart))] = std::move(part);
        if (end >= text.size() || text[end] == '\0')
            return;
        nameStart = end + 1;
    }
}

void ParseMultipartBody(std::string_view body, std::string_view boundary, WebParameters& out) {
    out.clear();
    // Two characters are just the "--" of an empty boundary parameter, which could match in the
    // middle of the data.
    if (boundary.size() <= 2)
        return;
    const std::string nextDelimiter = "\r\n" + std::string(boundary);
    // The first boundary may open the body with no CR LF before it, so it is searched for alone;
    // later ones need the CR LF.
    std::size_t pos = body.find(boundary);
    while (pos != std::string_view::npos) {
        std::size_t p = pos + boundary.size();
        if (body.compare(p, 2, "--") == 0)
            return;  // the closing boundary
        const std::size_t eol = body.find("\r\n", p);
        if (eol == std::string_view::npos)
            return;
        p = eol + 2;
        WebRequestPart part;
        std::optional<std::string> name;
        for (;;) {
            const std::size_t end = body.find("\r\n", p);
            // A part whose headers are cut short is dropped; the parts stored before it remain in
            // the map.
            if (end == std::string_view::npos)
                return;
            const std::string_view line = body.substr(p, end - p);
            p = end + 2;
            if (line.empty())
                break;
            if (StartsWithNoCase(line, "content-disposition:")) {
                const std::string_view value = HeaderValue(line);
                name = HeaderParameter(value, "name");
                if (auto file = HeaderParameter(value, "filename"))
                    part.fileName = *file;
            } else if (StartsWithNoCase(line, "content-type:")) {
                part.contentType = std::string(HeaderValue(line));
            }
        }
        const std::size_t next = body.find(nextDelimiter, p);
        // When no boundary follows, the part runs to the end of the body and is still stored.
        const std::size_t dataEnd = next == std::string_view::npos ? body.size() : next;
        part.data = std::string(body.substr(p, dataEnd - p));
        // A text field ends at its first CR. A part without a Content-Type line has the default
        // type and is cut too, while "text/plain; charset=utf-8" compares unequal and stays whole.
        if (part.contentType == "text/plain") {
            const std::size_t cr = part.data.find('\r');
            if (cr != std::string::npos)
                part.data.resize(cr);
        }
        if (name && !name->empty())
            out[*name] = std::move(part);
        if (next == std::string_view::npos)
            return;
        // Steps over the CR LF so that pos again stands on the boundary itself, as it did in the
        // first round.
        pos = next + 2;
    }
}

std::optional<std::string> MultipartBoundary(std::string_view contentType) {
    contentType = Trim(contentType);
    if (!StartsWithNoCase(contentType, "multipart/form-data"))
        return std::nullopt;
    const std::size_t semi = contentType.find(';');
    if (semi == std::string_view::npos)
        return std::nullopt;
    // The result lacks the leading "--". An empty quoted boundary comes back as an empty string,
    // not as nothing.
    return HeaderParameter(contentType.substr(semi + 1), "boundary");
}

bool TakeHeaderLine(WebRequestState& s, std::string_view line, const HeaderEvents& events) {
    if (line.empty()) {
        s.headersDone = true;
        return true;
    }
    // A request line is recognised at any point, in capitals only, and resets the fields that
    // describe a request. rawInput, headerBytes and bodyCounted are not touched here.
    if (line.rfind("GET ", 0) == 0 || line.rfind("POST ", 0) == 0) {
        s.headersDone = false;
        s.contentLength = 0;
        s.body.clear();
        s.multipart = false;
        s.boundary.clear();
        s.expectContinue = false;
        s.parameters.clear();
        std::string query;
        s.path = ParseRequestLine(line, query);
        if (line[0] == 'G') {
            s.method = 0;
            ParseUrlEncoded(query, s.parameters);
        } else {
            // The query of a POST is not looked at.
            s.method = 1;
        }
        return false;
    }
    if (StartsWithNoCase(line, "authorization:")) {
        if (s.credentialsTaken)
            return false;
        // Set before the line is examined, so a malformed first line uses up the one attempt as
        // well.
        s.credentialsTaken = true;
        // Only the search for the scheme is limited to this head; the credentials are decoded from
        // the full line, where the found position is the same.
        const std::string_view head = line.substr(0, 1023);
        const std::size_t basic = FindNoCase(head, "Basic ");
        if (basic == std::string_view::npos)
            return false;
        const std::optional<std::string> decoded = Base64Decode(Trim(line.substr(basic + 6)));
        if (!decoded)
            return false;
        const std::size_t colon = decoded->find(':');
        if (colon == std::string::npos)
            return false;
        // Calling an empty std::function would throw, so the callback is optional. For "a:b:c" it
        // gets login "a" and password "b:c".
        if (events.credentials)
            events.credentials(decoded->substr(0, colon), decoded->substr(colon + 1));
        return false;
    }
    if (StartsWithNoCase(line, "content-length:")) {
        // strtoll needs a terminating zero, which a string_view does not promise.
        const std::string value(HeaderValue(line));
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // be mistaken for a new one.
        errno = 0;
        const long long n = std::strtoll(value.c_str(), &end, 10);
        // Text that is no number announces nothing; a number beyond range is as
        // unacceptable as a negative one.
        if (end == value.c_str())
            s.contentLength = 0;
        else if (errno == ERANGE)
            s.contentLength = n < 0 ? -1 : (1LL << 62);
        else
            s.contentLength = n;
        return false;
    }
    if (StartsWithNoCase(line, "content-type:")) {
        if (auto b = MultipartBoundary(HeaderValue(line))) {
            s.multipart = true;
            // Stored in the form in which ParseMultipartBody looks for it: "boundary=X" becomes
            // "--X".
            s.boundary = "--" + *b;
        }
        return false;
    }
    if (StartsWithNoCase(line, "expect:")) {
        s.expectContinue = StartsWithNoCase(HeaderValue(line), "100-continue");
        return false;
    }
    return false;
}

}  // namespace depot
