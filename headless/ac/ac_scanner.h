// The .ac reader's view of its input: lines counted from 1, fields read as numbers, counts and
// strings, each failure thrown as one error on its line and each oddity kept as a warning.
// Used only inside the reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "headless/text/fields.h"
#include "headless/text/line_reader.h"
#include "headless/text/message.h"
#include "headless/text/numbers.h"

namespace ac {

using text::Fields;
using text::quote;

// Thrown at the first error; the reader turns it into its result.
struct ParseError {
    int line;
    std::string text;
};

// ", found 'x'" for a message about a wrong field; nothing when the line ended instead.
std::string found(std::string_view field);

// Warnings said once per file, for the first case only.
enum class Once : uint8_t { no, windows_non_finite, subdiv };
struct Said {
    bool kinds[3] = {};
};

// A scanner's warnings in the order they were said: the first few in full, and each said-once
// warning wherever it falls, so that the logs of separately read parts of a file can be put
// together as one reading of the whole file would have said them.
class WarningLog {
public:
    void add(int line, std::string text, Once once = Once::no);
    size_t count() const { return count_; }
    // Adds warnings [first, last) to out in order, leaving out each said-once warning whose kind
    // `said` already has.
    void replay(text::Warnings &out, size_t first, size_t last, Said &said) const;

private:
    // Beyond this many only counts matter: text::Warnings shows the first kMaxShown, and at most
    // one said-once warning of each kind can be left out before them.
    static constexpr size_t kKept = text::Warnings::kMaxShown + 3;
    struct Entry {
        size_t index;
        Once once;
        text::Message message;
    };
    std::vector<Entry> kept_;
    size_t count_ = 0;
};

class Scanner {
public:
    Scanner(std::string_view text, bool strict) : lines_(text), strict_(strict) {}
    // Text that starts after line `lines_before` of a file.
    Scanner(std::string_view text, int lines_before, bool strict)
        : lines_(text, lines_before), strict_(strict) {}

    [[noreturn]] static void fail_at(int line, std::string text) {
        throw ParseError{line, std::move(text)};
    }
    [[noreturn]] void fail(std::string text) const { fail_at(line(), std::move(text)); }
    void warn(std::string text) { warnings_.add(line(), std::move(text)); }
    void warn_at(int line, std::string text) { warnings_.add(line, std::move(text)); }
    // Something other tools write that is plainly readable: a warning, or when strict the error
    // a reader without leniency gives.
    void quirk(std::string warning, std::string error) {
        if (strict_) fail(std::move(error));
        warn(std::move(warning));
    }
    // A quirk said for its first case in the file only; when strict, each case is an error.
    void quirk_once(Once kind, std::string warning, std::string error) {
        if (strict_) fail(std::move(error));
        if (said_.kinds[static_cast<int>(kind)]) return;
        said_.kinds[static_cast<int>(kind)] = true;
        warnings_.add(line(), std::move(warning), kind);
    }
    bool strict() const { return strict_; }
    const WarningLog &warnings() const { return warnings_; }
    WarningLog take_log() { return std::exchange(warnings_, {}); }
    std::vector<text::Message> take_warnings();

    int line() const { return lines_.line(); }  // of the line last read
    size_t remaining() const { return lines_.remaining(); }
    size_t position() const { return lines_.position(); }  // bytes read, line ends included

    bool next_line(std::string_view &line);
    // The next line that is not blank.
    bool next_content(std::string_view &line);
    // Passes over n lines that are not blank; false when the text ends first.
    bool skip_lines_with_text(uint32_t n);
    // n raw bytes that may span lines; the rest of a line they stop inside goes to `tail`.
    std::string_view take_bytes(size_t n, std::string_view &tail);

    // Warns about anything left on the line after `keyword`'s fields.
    void end_line(Fields &fields, std::string_view keyword);

    // The next field as a float; otherwise fails with "expected " + expected().
    template <class Expected>
    float number(Fields &fields, Expected expected) {
        const std::string_view field = fields.next();
        float value = 0;
        switch (text::parse_float(field, value)) {
            case text::NumberStatus::ok:
                return value;
            case text::NumberStatus::out_of_range:
                fail("number " + quote(field) + " is out of range");
            case text::NumberStatus::not_a_number:
                break;
        }
        if (windows_non_finite(field, value, [&] { return "expected " + expected(); }))
            return value;
        fail("expected " + expected() + found(field));
    }

    // n numbers after a keyword, as in "loc 1 2 3".
    void numbers_after(Fields &fields, std::string_view keyword, float *out, int n);

    // A count or index after a keyword: a whole number from 0 to INT32_MAX.
    uint32_t count(Fields &fields, std::string_view keyword) const;
    // Whether count() takes field, without a message.
    static bool is_count(std::string_view field, uint32_t &value);

    // A quoted string, or in files without quotes the rest of the line.
    std::string_view string_value(Fields &fields, std::string_view keyword) const;
    // text, unless it is longer than strings may be.
    std::string_view short_string(std::string_view text, std::string_view keyword) const;

private:
    void check_line_count() const;
    // Whether field is an old Windows C library's spelling of infinity or not-a-number, such as
    // "1.#INF00", "-1.#IND00" or "1.#QNAN0"; then value is set, and the first such number in a
    // file says so (or when strict fails with expected() and the field).
    template <class Expected>
    bool windows_non_finite(std::string_view field, float &value, Expected expected) {
        if (!windows_non_finite_value(field, value)) return false;
        if (said_.kinds[static_cast<int>(Once::windows_non_finite)] && !strict_) return true;
        quirk_once(Once::windows_non_finite,
                   quote(field) + " is a Windows spelling of " + text_of(value) +
                       ": read as such (said for the first such number only)",
                   expected() + found(field));
        return true;
    }
    static bool windows_non_finite_value(std::string_view field, float &value);
    static std::string text_of(float non_finite);

    text::LineReader lines_;
    bool strict_;
    Said said_;
    WarningLog warnings_;
};

}  // namespace ac
