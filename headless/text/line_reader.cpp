#include "headless/text/line_reader.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "headless/text/fields.h"

namespace text {
namespace {

static_assert(std::endian::native == std::endian::little, "the word scan reads bytes in order");

// The first '\n' or '\r' from pos on, or size. Eight bytes at a time: a word with no byte below
// '\x0e' holds neither, and most words hold none.
size_t line_end(const char *p, size_t pos, size_t size) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    for (; pos + 8 <= size; pos += 8) {
        uint64_t word;
        std::memcpy(&word, p + pos, 8);
        // Flags every byte below '\x0e' (and at most a few above one), lowest first.
        for (uint64_t low = (word - kOnes * 0x0e) & ~word & kHighs; low != 0; low &= low - 1) {
            const size_t at = pos + static_cast<size_t>(std::countr_zero(low) >> 3);
            if (p[at] == '\n' || p[at] == '\r') return at;
        }
    }
    while (pos < size && p[pos] != '\n' && p[pos] != '\r') ++pos;
    return pos;
}

}  // namespace

bool LineReader::next(std::string_view &line) {
    const size_t size = text_.size();
    if (pos_ >= size) return false;
    const char *const p = text_.data();
    const size_t end = line_end(p, pos_, size);
    line = std::string_view(p + pos_, end - pos_);
    pos_ = end;
    if (pos_ < size && p[pos_++] == '\r' && pos_ < size && p[pos_] == '\n') ++pos_;
    count_line();
    return true;
}

bool LineReader::skip_lines_with_text(uint32_t n) {
    const size_t size = text_.size();
    const char *const p = text_.data();
    while (n > 0) {
        if (pos_ >= size) return false;
        const size_t end = line_end(p, pos_, size);
        size_t first = pos_;
        while (first < end && is_blank(p[first])) ++first;
        n -= first < end;
        pos_ = end;
        if (pos_ < size && p[pos_++] == '\r' && pos_ < size && p[pos_] == '\n') ++pos_;
        count_line();
    }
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
