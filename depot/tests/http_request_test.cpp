// Taking requests apart: decoders, fields of queries and forms, header lines.
#include <gtest/gtest.h>

#include "depot/http_request.h"

using namespace depot;

namespace {

// Decoding is a single pass: "%2b" becomes a plus that is not turned into a space afterwards. An
// escape without two hex digits stays as typed, so "%zz1" and a trailing "%" come back unchanged.
TEST(UrlDecodeTest, PlusPercentAndBrokenEscapes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a+b", "a b"}, {"4%37", "47"},   {"%41%62", "Ab"}, {"100%", "100%"},
        {"%4", "%4"},   {"%zz1", "%zz1"}, {"%2b", "+"},     {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

TEST(Base64DecodeTest, StrictAlphabetLengthAndPadding) {
    EXPECT_EQ(Base64Decode("aXZhbm92OjExMTE="), "ivanov:1111");
    EXPECT_EQ(Base64Decode("YTpiOmM="), "a:b:c");
    EXPECT_EQ(Base64Decode("YQ=="), "a");
    EXPECT_EQ(Base64Decode(""), "");
    // In order: a length that is no multiple of four, data after padding, three padding signs, a
    // character outside the alphabet, padding in front, and padding in the middle. Each must give
    // no value, which differs from the valid empty result for "" above.
    for (const char* bad : {"YTpiOmM", "YQ=a", "Y===", "YT!i", "=QQQ", "YQ==YQ=="}) {
        EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
    }
}

TEST(RequestLineTest, PathAndQuery) {
    std::string query;
    EXPECT_EQ(ParseRequestLine("GET /GetPicture?KEY=4711 HTTP/1.1", query), "/GetPicture");
    // The split is at the question mark alone, so the protocol stays on the query; ParseUrlEncoded
    // drops it later.
    EXPECT_EQ(query, "KEY=4711 HTTP/1.1");
    EXPECT_EQ(ParseRequestLine("POST /PutPicture HTTP/1.1", query), "/PutPicture");
    // The variable still held the previous query, so this shows that a line without one clears it.
    EXPECT_EQ(query, "");
    EXPECT_EQ(ParseRequestLine("GET", query), "");
}

// The protocol tail must go while the space decoded from a plus stays: "a+b HTTP/1.1" gives "a b".
TEST(UrlEncodedTest, FieldsOfAQueryWithItsProtocolTail) {
    WebParameters p;
    ParseUrlEncoded("KEY=4%37&NOTE=a+b HTTP/1.1", p);
    ASSERT_EQ(p.count("KEY"), 1u);
    EXPECT_EQ(p["KEY"].data, "47");
    EXPECT_EQ(p["KEY"].contentType, "text/plain");
    EXPECT_EQ(p["NOTE"].data, "a b");
    EXPECT_EQ(p.size(), 2u);

    // A separator before any equals sign starts no name; names are taken as they are.
    WebParameters q;
    // The name runs up to the first equals sign, ampersand included, and "%41" in it is not
    // decoded to "A".
    ParseUrlEncoded("junk&K%41=1", q);
    EXPECT_EQ(q.count("junk&K%41"), 1u);
}

// The final line end belongs to the boundary that follows, not to the part's data.
std::string Part(const std::string& head, const std::string& data) {
    return head + "\r\n\r\n" + data + "\r\n";
}

// The photo contains "--bound" after a lone CR, so a search for the boundary without a full CR LF
// before it would cut the data short. The explicit length 11 keeps the zero byte, at which a plain
// C string would end.
TEST(MultipartTest, AFilePartHoldsExactlyTheUploadedBytes) {
    // Bytes that look like line ends and boundaries must come through untouched.
    const std::string photo = std::string("\xFF\xD8\r\n--x\r\n\0\r", 11) + "--bound" + "\r\n";
    const std::string body = "--bound\r\n" +
                             Part(
                                 "content-disposition: form-data; name=\"IMAGE\"; filename=\"x.jpg\"\r\n"
                                 "CONTENT-TYPE: image/jpeg",
                                 photo) +
                             "--bound\r\n" +
                             Part("Content-Disposition: form-data; name=\"NOTE\"", "hello\rworld") +
                             "--bound--\r\n";
    WebParameters p;
    // The boundary is passed with its two leading dashes, the form TakeHeaderLine stores in the
    // request state.
    ParseMultipartBody(body, "--bound", p);
    ASSERT_EQ(p.count("IMAGE"), 1u);
    EXPECT_EQ(p["IMAGE"].data, photo);
    EXPECT_EQ(p["IMAGE"].contentType, "image/jpeg");
    EXPECT_EQ(p["IMAGE"].fileName, "x.jpg");
    // A plain text value ends at its first CR.
    EXPECT_EQ(p["NOTE"].data, "hello");
    EXPECT_EQ(p.size(), 2u);
}

TEST(MultipartTest, MalformedBodiesNeverReadBeyondTheirEnd) {
    const char* bodies[] = {
        "",
        "--bound",
        "--bound\r\n",
        "--bound\r\nContent-Disposition: form-data; name=\"IMAGE",
        "--bound\r\nContent-Disposition: form-data; name=\"IMAGE\"\r\n\r\nno closing boundary",
        "preamble\r\n--bound\r\nX-Other: 1\r\n\r\ndata\r\n--bound--",
    };
    for (const char* b : bodies) {
        WebParameters p;
        ParseMultipartBody(b, "--bound", p);
        // Only this body has a checked result: a part without a closing boundary keeps everything
        // up to the end of the body. For the others it is enough that parsing returns.
        if (std::string(b).find("no closing") != std::string::npos) {
            EXPECT_EQ(p["IMAGE"].data, "no closing boundary");
        }
    }
}

// A semicolon inside quotes belongs to the boundary and does not start another parameter: "a b;c"
// comes back whole, without its quotes. A multipart type lacking a boundary counts as no form.
TEST(MultipartTest, BoundaryParameterQuotedOrAfterOthers) {
    const struct {
        const char* value;
        const char* boundary;  // nullptr: not a form
    } cases[] = {
        {"multipart/form-data; boundary=abc", "abc"},
        {"multipart/form-data; boundary=\"a b;c\"", "a b;c"},
        {"Multipart/Form-Data; charset=utf-8; BOUNDARY=xyz", "xyz"},
        {"multipart/form-data;boundary=q", "q"},
        {"application/x-www-form-urlencoded", nullptr},
        {"multipart/form-data", nullptr},
    };
    for (const auto& c : cases) {
        auto b = MultipartBoundary(c.value);
        if (c.boundary) {
            // Stops the test here, since reading an empty optional on the next line would be
            // undefined.
            ASSERT_TRUE(b.has_value()) << c.value;
            EXPECT_EQ(*b, c.boundary);
        } else {
            EXPECT_FALSE(b.has_value()) << c.value;
        }
    }
}

TEST(HeaderLineTest, CredentialsSplitAtTheFirstColonAndHeaderNamesIgnoreCase) {
    WebRequestState s;
    std::string login = "-", password = "-";
    HeaderEvents events;
    events.credentials = [&](const std::string& l, const std::string& p) {
        login = l;
        password = p;
    };
    // "YTpiOmM=" decodes to "a:b:c", so the login is "a" and later colons stay in the password.
    // The result is false because the head goes on until an empty line.
    EXPECT_FALSE(TakeHeaderLine(s, "authorization: Basic YTpiOmM=", events));
    EXPECT_EQ(login, "a");
    EXPECT_EQ(password, "b:c");

    // Back to the marker, so that a call of the event for a bad line would show. "YWJj" is valid
    // Base64 but decodes to "abc", which has no colon to split at.
    login = "-";
    for (const char* bad :
         {"Authorization: Basic YTpiOmM", "Authorization: Basic YWJj", "Authorization: Digest x"}) {
        TakeHeaderLine(s, bad, events);
        EXPECT_EQ(login, "-") << bad;
    }

    // These lines share one state, as the lines of a request do; the empty line at the end makes
    // TakeHeaderLine return true.
    TakeHeaderLine(s, "POST /PutPicture?KEY=1 HTTP/1.1", events);
    TakeHeaderLine(s, "content-length: 1234", events);
    TakeHeaderLine(s, "CONTENT-TYPE: multipart/form-data; boundary=\"zz\"", events);
    TakeHeaderLine(s, "expect: 100-Continue", events);
    EXPECT_TRUE(TakeHeaderLine(s, "", events));
    EXPECT_EQ(s.method, 1);
    EXPECT_EQ(s.path, "/PutPicture");
    EXPECT_TRUE(s.parameters.empty()) << "the query of a POST is not looked at";
    EXPECT_EQ(s.contentLength, 1234);
    EXPECT_TRUE(s.multipart);
    EXPECT_EQ(s.boundary, "--zz");
    EXPECT_TRUE(s.expectContinue);

    // A request line starts the request afresh but keeps the credentials.
    s.authorized = true;
    s.login = "a";
    TakeHeaderLine(s, "GET /GetPicture?KEY=7 HTTP/1.1", events);
    // Length, form type and the finished mark must not carry over from the POST above, whose
    // length was 1234.
    EXPECT_EQ(s.contentLength, 0);
    EXPECT_FALSE(s.multipart);
    EXPECT_FALSE(s.headersDone);
    EXPECT_EQ(s.parameters["KEY"].data, "7");
    EXPECT_TRUE(s.authorized);
    EXPECT_EQ(s.login, "a");

    // A negative length is kept, so the caller can refuse it. One too large for the type is capped
    // at 2^62 instead of wrapping round to a small number that would pass a size limit. The text
    // "x" must give 0 and not leave the 77 of the line before, as the state is reused.
    for (const auto& [text, expected] : {std::pair<const char*, long long>{"Content-Length: -5", -5},
                                         {"Content-Length:   77", 77},
                                         {"Content-Length: x", 0},
                                         {"Content-Length: 99999999999999999999999", 1LL << 62}}) {
        TakeHeaderLine(s, text, events);
        EXPECT_EQ(s.contentLength, expected) << text;
    }
}

}  // namespace
