// The one shape of what a reader says about its input (a line and a text), the pieces such texts
// are made of, and the one form in which the program prints them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// A message about one line of the input. The text carries no file name and quotes input only
// through quote(), so it is safe to print as `file:line: text`.
struct Message {
    int line = 0;  // 1-based
    std::string text;
};

// A piece of input fit for a message: in single quotes, cut after 40 bytes with "...", bytes
// outside printable ASCII as \xNN, so that a hostile file can neither flood nor garble the
// terminal.
std::string quote(std::string_view s);

// "1 vertex", "3 vertices".
std::string counted(uint64_t n, std::string_view one, std::string_view many);

// Collects a reader's warnings in file order: the first kMaxShown, then one more that counts
// the rest, on the line of the first one left out.
class Warnings {
public:
    static constexpr size_t kMaxShown = 100;

    void add(int line, std::string text);
    // The warnings, closed by the count of those left out; leaves this empty.
    std::vector<Message> take();

private:
    std::vector<Message> shown_;
    size_t dropped_ = 0;
    int first_dropped_line_ = 0;
};

// "file:line: warning: text".
std::string warning_line(std::string_view file, const Message &warning);
// "file:line: text".
std::string error_line(std::string_view file, const Message &error);

// What a reader's result puts on standard error, in order: each warning, then the error when
// there is one.
std::vector<std::string> report_lines(std::string_view file, const std::vector<Message> &warnings,
                                      const Message *error);

}  // namespace text
