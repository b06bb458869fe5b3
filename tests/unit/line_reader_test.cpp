// Lines split by the word-at-a-time scan, and passed over, against a byte-at-a-time split, on texts
// made of line ends, blanks, control and high bytes in every mix and at every offset within a word.
#include "headless/text/line_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "headless/text/fields.h"

namespace {

// The lines of text, ended by LF, CR LF or a lone CR.
std::vector<std::string> split_bytewise(const std::string &text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = begin;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        lines.push_back(text.substr(begin, end - begin));
        begin = end;
        if (begin < text.size() && text[begin++] == '\r' && begin < text.size() &&
            text[begin] == '\n') {
            ++begin;
        }
    }
    return lines;
}

TEST(LineReader, SplitsAsAByteAtATimeScanDoes) {
    static const char kBytes[] = {'\n',       '\r',   '\t',   '\v',   '\f',   ' ',    'a',   '0',
                                  '\x0d' + 1, '\x01', '\x7f', '\x80', '\xff', '\x8a', '\x8d'};
    std::mt19937 random(3);
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 40, 'x');
        // Mostly plain bytes, so that lines run over several words.
        for (char &c : text) c = random() % 4 ? 'a' + random() % 26 : kBytes[random() % 15];
        const std::vector<std::string> expected = split_bytewise(text);
        text::LineReader reader(text);
        std::string_view line;
        size_t count = 0;
        while (reader.next(line)) {
            ASSERT_LT(count, expected.size());
            ASSERT_EQ(line, expected[count]) << "line " << count + 1;
            ++count;
            EXPECT_EQ(reader.line(), static_cast<int>(count));
        }
        EXPECT_EQ(count, expected.size());
        EXPECT_EQ(reader.remaining(), 0u);
        // Passing over the lines with text: where next() would be after as many of them.
        const uint32_t with_text = random() % 4;
        text::LineReader skipping(text), reading(text);
        uint32_t seen = 0;
        while (seen < with_text && reading.next(line)) seen += !text::trim(line).empty();
        EXPECT_EQ(skipping.skip_lines_with_text(with_text), seen == with_text);
        EXPECT_EQ(skipping.position(), reading.position());
        EXPECT_EQ(skipping.line(), reading.line());
    }
}

// A text read from inside a larger one counts its lines on from there.
TEST(LineReader, CountsOnFromAnEarlierLine) {
    text::LineReader reader("a\nb\r\nc", 41);
    std::string_view line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(reader.line(), 42);
    EXPECT_EQ(reader.position(), 2u);
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "b");
    EXPECT_EQ(reader.position(), 5u);
}

}  // namespace
