/*
 * Cuts one line into fields by moving the front of a view forward; nothing is copied, so the
 * results live as long as the line's text.
 */
#include "headless/text/fields.h"

#include <utility>

namespace text {

std::string_view trim(std::string_view s) {
    size_t begin = 0, end = s.size();
    while (begin < end && is_blank(s[begin])) ++begin;
    while (end > begin && is_blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

std::string_view Fields::next() {
    skip_blanks();
    size_t n = 0;
    while (n < rest_.size() && !is_blank(rest_[n])) ++n;
    const std::string_view field = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return field;
}

std::string_view Fields::take_rest() {
    return trim(std::exchange(rest_, {}));
}

// Needs at_quote to have returned true just before. From "a"b" 7 it takes a"b and leaves the 7
// with its blank.
bool Fields::take_quoted(std::string_view &quoted) {
    const size_t close = rest_.rfind('"');
    if (close == 0) return false;
    quoted = rest_.substr(1, close - 1);
    rest_.remove_prefix(close + 1);
    return true;
}

}  // namespace text
