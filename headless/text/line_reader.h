// Splits text into lines ended by LF, CR LF or a lone CR, and counts them from 1 as an editor
// does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace text {

class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    // Text that starts after line `lines_before` of a larger text, counted on from there.
    LineReader(std::string_view text, int lines_before) : text_(text), line_(lines_before) {}

    // The next line without its end, or false when the text is used up.
    bool next(std::string_view &line);

    // Passes over lines until n of them hold more than blanks; false when the text ends first.
    // As n calls of next() that skip blank lines, without making the lines.
    bool skip_lines_with_text(uint32_t n);

    // Takes n raw bytes (at most remaining()) that may span lines, and counts the lines they
    // end. When they stop inside a line, the rest of that line goes to `tail` and is used up.
    std::string_view take_bytes(size_t n, std::string_view &tail);

    size_t remaining() const { return text_.size() - pos_; }
    size_t position() const { return pos_; }  // bytes used up, line ends included
    int line() const { return line_; }        // of the line last returned, 0 before the first
    // True once the text has had more lines than an int counts; line() then stays at INT_MAX.
    bool too_many_lines() const { return too_many_lines_; }

private:
    void count_line();

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 0;
    bool too_many_lines_ = false;
};

}  // namespace text
