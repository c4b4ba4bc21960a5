// The photo server's HTTP request parsing: one request per connection, collected from
// the bytes as they arrive (request line, the few headers the server looks at, the body
// of the announced length), and the fields of a query, a URL-encoded body or a
// multipart form.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace depot {

// One field of a form or query.
struct WebRequestPart {
    std::string contentType = "text/plain";
    std::string fileName;
    std::string data;
};

using WebParameters = std::map<std::string, WebRequestPart>;

struct WebRequestState {
    // Credentials; a request line keeps them, whatever the order of the lines.
    bool authorized = false;
    std::string login;
    std::int64_t driver = 0;
    bool isOperator = false;  // the desktop program's login: every photo is its to read
    // The first Authorization line was taken: the others are not looked at, so one request
    // cannot carry a thousand guesses.
    bool credentialsTaken = false;
    std::string peer;  // the client's address, for the log's limits

    bool headersDone = false;
    std::string rawInput;         // bytes received and not yet used
    std::size_t headerBytes = 0;  // header bytes taken so far
    long long contentLength = 0;
    std::string body;
    int method = 0;  // 0 GET, 1 POST
    bool multipart = false;
    std::string boundary;  // "--" and the boundary parameter
    bool expectContinue = false;
    long long bodyCounted = 0;  // bytes of this body among the bodies being read at once
    std::string path;
    WebParameters parameters;
    // The request was answered: whatever else arrives on the connection is dropped.
    bool done = false;
};

// A plus becomes a blank, "%XY" of two hexadecimal digits the byte XY; anything else,
// a percent sign without its two digits included, is copied.
std::string UrlDecode(std::string_view text);

// Standard Base64 (A-Z a-z 0-9 + /, "=" padding at the end only). Nothing when the
// length is not a multiple of 4 or a character falls outside the alphabet.
std::optional<std::string> Base64Decode(std::string_view text);

// The path of a request line ("GET /GetPicture?KEY=1 HTTP/1.1"); the query, when there
// is one, goes to `query` (the rest of the line after the "?", the protocol included:
// the blank ends its last field anyway).
std::string ParseRequestLine(std::string_view line, std::string& query);

// Fills `out` (cleared first) with the parts of a multipart body whose boundary text
// ("--" and the boundary) is given. A part's data ends before the CR LF that precedes
// the next boundary, so a file part holds exactly the uploaded bytes. Never reads beyond
// the body, whatever its shape.
void ParseMultipartBody(std::string_view body, std::string_view boundary, WebParameters& out);

// Adds the fields of URL-encoded text (a query or a form body) to `out`: name "=" value,
// separated by "&", a blank or the end; values decoded, names taken as they are.
void ParseUrlEncoded(std::string_view text, WebParameters& out);

// The boundary parameter of a Content-Type value "multipart/form-data; ...; boundary=X"
// (quoted or not, in any place among the parameters); nothing for another type.
std::optional<std::string> MultipartBoundary(std::string_view contentType);

// What one header line asks of the server.
struct HeaderEvents {
    // Credentials of an Authorization line: login and password split at the first colon.
    std::function<void(const std::string& login, const std::string& password)> credentials;
};

// Takes one header line (without its CR LF) into the state. True when it was the empty
// line that ends the headers.
bool TakeHeaderLine(WebRequestState& state, std::string_view line, const HeaderEvents& events);

}  // namespace depot
