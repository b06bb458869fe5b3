#include "headless/text/line_reader.h"

#include <climits>

namespace text {

bool LineReader::next(std::string_view &line) {
    const size_t size = text_.size();
    if (pos_ >= size) return false;
    const char *const p = text_.data();
    size_t end = pos_;
    // One comparison per byte for the common case: both line ends are below '\x0e'.
    while (end < size &&
           (static_cast<unsigned char>(p[end]) > '\r' || (p[end] != '\n' && p[end] != '\r'))) {
        ++end;
    }
    line = std::string_view(p + pos_, end - pos_);
    pos_ = end;
    if (pos_ < size && p[pos_++] == '\r' && pos_ < size && p[pos_] == '\n') ++pos_;
    count_line();
    return true;
}

std::string_view LineReader::take_bytes(size_t n, std::string_view &tail) {
    const std::string_view bytes = text_.substr(pos_, n);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == n || bytes[i + 1] != '\n'))) {
            count_line();
        }
    }
    pos_ += n;
    tail = {};
    if (n == 0) return bytes;
    if (bytes.back() == '\r') {
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;  // the LF of a split CR LF
    } else if (bytes.back() != '\n' && !next(tail)) {
        count_line();  // the bytes end the text inside a line of their own
    }
    return bytes;
}

// Line numbers are ints in messages, so they stop at INT_MAX rather than wrap.
void LineReader::count_line() {
    if (line_ == INT_MAX) {
        too_many_lines_ = true;
        return;
    }
    ++line_;
}

}  // namespace text
