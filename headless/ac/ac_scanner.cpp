/*
 * Turns the input text into numbered lines, typed field values and messages. The reader pulls a
 * line, takes its fields through number(), count() or string_value(), and calls end_line() to
 * report what is left over. The line reader lines_ is shared by these steps and supplies the line
 * number for errors and warnings. An error leaves at once as a thrown ParseError, while warnings
 * gather in a WarningLog until they are taken or replayed.
 */
#include "headless/ac/ac_scanner.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ac {
namespace {

constexpr int64_t kMaxCount = INT32_MAX;
// Longer names, texture names and urls are refused, so that a hostile one costs no copies: the
// plugin keeps 1023 bytes of a name, and a path is far shorter.
constexpr size_t kMaxStringBytes = 65536;

}  // namespace

std::string found(std::string_view field) {
    return field.empty() ? std::string() : ", found " + quote(field);
}

// An entry's index is the count before it was added, so kept_ stays sorted by index, which the
// binary search in replay() relies on. Past kKept, ordinary warnings only raise the count, leaving
// gaps between the said-once entries.
void WarningLog::add(int line, std::string text, Once once) {
    if (count_ < kKept || once != Once::no)
        kept_.push_back({count_, once, {line, std::move(text)}});
    ++count_;
}

// Walks the indices and the kept entries in step; an index without an entry was only counted.
// Passing the same `said` to successive logs is what makes a said-once warning appear once across
// them.
void WarningLog::replay(text::Warnings &out, size_t first, size_t last, Said &said) const {
    auto entry = std::lower_bound(kept_.begin(), kept_.end(), first,
                                  [](const Entry &e, size_t index) { return e.index < index; });
    for (size_t i = first; i < last; ++i) {
        if (entry == kept_.end() || entry->index != i) {
            // Past the kept ones: out already shows all it will, so only the count grows.
            out.add(0, {});
            continue;
        }
        const Entry &e = *entry++;
        // A repeated kind is dropped without reaching out, so it does not add to the total there
        // either.
        if (e.once != Once::no) {
            bool &kind_said = said.kinds[static_cast<int>(e.once)];
            if (kind_said) continue;
            kind_said = true;
        }
        out.add(e.message.line, e.message.text);
    }
}

std::vector<text::Message> Scanner::take_warnings() {
    text::Warnings out;
    Said said;
    warnings_.replay(out, 0, warnings_.count(), said);
    warnings_ = {};
    return out.take();
}

// Line numbers are ints in messages, so a longer input is refused rather than miscounted.
void Scanner::check_line_count() const {
    // INT_MAX stands in for the line, as the true number does not fit an int.
    if (lines_.too_many_lines()) fail_at(INT_MAX, "the file has more than 2147483647 lines");
}

bool Scanner::next_line(std::string_view &line) {
    const bool got = lines_.next(line);
    check_line_count();
    return got;
}

bool Scanner::next_content(std::string_view &line) {
    while (next_line(line)) {
        // Trimming is only for the test: the caller gets the line with its outer blanks.
        if (!text::trim(line).empty()) return true;
    }
    return false;
}

bool Scanner::skip_lines_with_text(uint32_t n) {
    const bool got = lines_.skip_lines_with_text(n);
    check_line_count();
    return got;
}

std::string_view Scanner::take_bytes(size_t n, std::string_view &tail) {
    const std::string_view bytes = lines_.take_bytes(n, tail);
    check_line_count();
    return bytes;
}

void Scanner::end_line(Fields &fields, std::string_view keyword) {
    if (!fields.at_end()) {
        warn("text " + quote(fields.take_rest()) + " after " + quote(keyword) + " skipped");
    }
}

void Scanner::numbers_after(Fields &fields, std::string_view keyword, float *out, int n) {
    for (int i = 0; i < n; ++i) {
        // The wording is a lambda so that the string is built only once a field has failed to
        // parse as a float. When a later field fails, the earlier elements of out are already
        // written.
        out[i] = number(fields, [&] {
            return (n == 1 ? "a number after " : std::to_string(n) + " numbers after ") +
                   quote(keyword);
        });
    }
}

uint32_t Scanner::count(Fields &fields, std::string_view keyword) const {
    const std::string_view field = fields.next();
    int64_t value = 0;
    // fail() never returns, so the failing cases cannot fall through. A field such as "2.5" is a
    // number but not an integer, and so gets the "whole number" wording.
    switch (text::parse_int(field, value)) {
        case text::NumberStatus::ok:
            break;
        case text::NumberStatus::out_of_range:
            fail("number " + quote(field) + " after " + quote(keyword) + " is out of range");
        case text::NumberStatus::not_a_number:
            fail((text::is_number(field) ? "expected a whole number after "
                                         : "expected a number after ") +
                 quote(keyword) + found(field));
    }
    if (value < 0) {
        fail("negative number " + std::to_string(value) + " after " + quote(keyword));
    }
    // 2147483647 passes and 2147483648 does not, so a returned count also fits an int32_t.
    if (value > kMaxCount) {
        fail("number " + std::to_string(value) + " after " + quote(keyword) + " is too large");
    }
    return static_cast<uint32_t>(value);
}

// Must keep the same limits as count(). On false, value is left untouched.
bool Scanner::is_count(std::string_view field, uint32_t &value) {
    int64_t wide = 0;
    if (text::parse_int(field, wide) != text::NumberStatus::ok || wide < 0 || wide > kMaxCount) {
        return false;
    }
    value = static_cast<uint32_t>(wide);
    return true;
}

// An optional sign, "1.#", a kind, and the zeros a precision pads it with. The kind says which
// value is meant, so nothing is guessed: INF infinity, IND (indeterminate), QNAN and SNAN NaN.
bool Scanner::windows_non_finite_value(std::string_view field, float &value) {
    const bool negative = field.starts_with('-');
    if (negative || field.starts_with('+')) field.remove_prefix(1);
    if (!field.starts_with("1.#")) return false;
    field.remove_prefix(3);
    const bool infinite = field.starts_with("INF");
    if (!infinite && !field.starts_with("IND") && !field.starts_with("QNAN") &&
        !field.starts_with("SNAN")) {
        return false;
    }
    // For "-1.#IND00" the sign, "1.#" and "IND" are stripped in turn, leaving "00", which gives
    // NaN; "1.#INF5" leaves "5" and is refused. The sign matters only for infinity.
    field.remove_prefix(field.starts_with("IND") || infinite ? 3 : 4);
    if (field.find_first_not_of('0') != std::string_view::npos) return false;
    value = infinite ? (negative ? -HUGE_VALF : HUGE_VALF) : NAN;
    return true;
}

std::string Scanner::text_of(float non_finite) {
    // NaN has to be tested first: it compares false with 0 and would otherwise come out as "inf".
    return std::isnan(non_finite) ? "nan" : non_finite < 0 ? "-inf" : "inf";
}

std::string_view Scanner::string_value(Fields &fields, std::string_view keyword) const {
    std::string_view value;
    // A quoted value may be empty, but without quotes an empty rest of line is an error.
    if (fields.at_quote()) {
        if (!fields.take_quoted(value)) fail("missing closing quote after " + quote(keyword));
        return short_string(value, keyword);
    }
    value = fields.take_rest();
    if (value.empty()) fail("expected a quoted string after " + quote(keyword));
    return short_string(value, keyword);
}

std::string_view Scanner::short_string(std::string_view text, std::string_view keyword) const {
    if (text.size() > kMaxStringBytes) {
        fail("the string after " + quote(keyword) + " is longer than " +
             std::to_string(kMaxStringBytes) + " bytes");
    }
    return text;
}

}  // namespace ac
