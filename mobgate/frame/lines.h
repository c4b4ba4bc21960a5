// The one builder of attribute lines sent to drivers: a command word, then KEY="value"
// pairs. A value never carries a double quote: the line's own replacement takes its place
// (an apostrophe unless the line asks for another), so no database text can end a value.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace mobgate {

std::string QuoteSafe(std::string text, char replacement = '\'');
// " KEY="value"" as it stands in a line; a double quote in the value becomes an apostrophe.
std::string Quoted(const std::string& key, const std::string& value);
// A received line as the log may show it: passwords and order PINs masked.
std::string MaskDriverLine(std::string_view line);
// The answer to a driver's keep-alive line, NOOP K="..." with the line's K, appended to
// `out` without its line end; nothing for a keep-alive without a K.
void AppendKeepAliveAnswer(std::string& out, std::string_view line);

class AttrLine {
  public:
    // Room for a short answer and the CR LF its queue adds, so that one grows in place.
    explicit AttrLine(std::string_view command) {
        text_.reserve(64);
        text_ = command;
    }
    AttrLine& Add(std::string_view key, const std::string& value, char replacement = '\'');
    AttrLine& Add(std::string_view key, const char* value) { return Add(key, std::string(value)); }
    AttrLine& Add(std::string_view key, long long value);
    AttrLine& Add(std::string_view key, int value) { return Add(key, static_cast<long long>(value)); }
    // The same with two blanks before the key, as a few attributes stand in their lines.
    AttrLine& AddSpaced(std::string_view key, const std::string& value);
    // Attributes another builder made already.
    AttrLine& Raw(const std::string& attributes) {
        text_ += attributes;
        return *this;
    }
    const std::string& Text() const { return text_; }
    // The text without a copy; the line is empty after it.
    std::string Take() { return std::move(text_); }

  private:
    std::string text_;
};

}  // namespace mobgate
