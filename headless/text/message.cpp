/*
 * Builds the texts a reader reports and prints. Warnings gathers messages up to a limit and counts
 * the rest; report_lines turns what take returns, and an error if there is one, into finished
 * lines through located, which gives both kinds the same prefix.
 */
#include "headless/text/message.h"

#include <algorithm>
#include <utility>

namespace text {
namespace {

constexpr size_t kMaxQuotedBytes = 40;

std::string located(std::string_view file, int line, std::string_view kind,
                    const std::string &text) {
    std::string out(file);
    out += ':';
    out += std::to_string(line);
    out += ": ";
    out += kind;
    out += text;
    return out;
}

}  // namespace

// The limit applies to input bytes, not output: 40 bytes that all need escaping become 160
// characters, plus quotes and dots. A tab, 0x09, becomes \x09.
std::string quote(std::string_view s) {
    constexpr char kHex[] = "0123456789abcdef";
    const size_t shown = std::min(s.size(), kMaxQuotedBytes);
    std::string out = "'";
    for (size_t i = 0; i < shown; ++i) {
        // Unsigned, so that bytes from 0x80 up give a valid index into kHex.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (shown < s.size()) out += "...";
    out += '\'';
    return out;
}

std::string counted(uint64_t n, std::string_view one, std::string_view many) {
    std::string out = std::to_string(n);
    out += ' ';
    out += n == 1 ? one : many;
    return out;
}

void Warnings::add(int line, std::string text) {
    if (shown_.size() < kMaxShown) {
        shown_.push_back({line, std::move(text)});
    } else if (dropped_++ == 0) {
        first_dropped_line_ = line;
    }
}

std::vector<Message> Warnings::take() {
    // After 103 calls of add this makes 101 messages, the last reading "3 more warnings not
    // shown".
    if (dropped_ > 0) {
        shown_.push_back(
            {first_dropped_line_, std::to_string(dropped_) + " more warnings not shown"});
    }
    dropped_ = 0;
    return std::exchange(shown_, {});
}

std::string warning_line(std::string_view file, const Message &warning) {
    return located(file, warning.line, "warning: ", warning.text);
}

std::string error_line(std::string_view file, const Message &error) {
    return located(file, error.line, "", error.text);
}

std::vector<std::string> report_lines(std::string_view file, const std::vector<Message> &warnings,
                                      const Message *error) {
    std::vector<std::string> lines;
    // One more than the warnings, for the error.
    lines.reserve(warnings.size() + 1);
    for (const Message &warning : warnings) lines.push_back(warning_line(file, warning));
    if (error) lines.push_back(error_line(file, *error));
    return lines;
}

}  // namespace text
