// Blank-separated fields of one line, and trimming.
#pragma once

#include <string_view>

namespace text {

// Space, tab, vertical tab and form feed: what separates fields in both formats.
inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

inline bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// s without blanks at either end.
std::string_view trim(std::string_view s);

// Hands out the fields of one line in order. A copy reads ahead without moving the original.
class Fields {
public:
    explicit Fields(std::string_view line) : rest_(line) {}

    // The next field, or empty at the end of the line.
    std::string_view next();

    bool at_end() {
        skip_blanks();
        return rest_.empty();
    }

    // All that is left, without blanks at either end.
    std::string_view take_rest();

    bool at_quote() {
        skip_blanks();
        return !rest_.empty() && rest_[0] == '"';
    }

    // At a quote: the text up to the last quote on the line (names may hold quotes of their
    // own), or false when there is no closing quote.
    bool take_quoted(std::string_view &quoted);

private:
    void skip_blanks() {
        while (!rest_.empty() && is_blank(rest_[0])) rest_.remove_prefix(1);
    }

    std::string_view rest_;
};

}  // namespace text
