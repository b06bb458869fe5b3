// Reads the text of an AC3D .ac scene file into an ac::Scene. Bad input gets one error with its
// line; lines it does not know inside an object are skipped with a warning.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "headless/ac/ac_scene.h"

namespace ac {

// A message about one line of the input. The text carries no file name and quotes at most a
// short, escaped piece of the input, so it is safe to print as `file:line: text`.
struct ReadMessage {
    int line = 0;  // 1-based
    std::string text;
};

struct ReadResult {
    bool ok = false;  // false: `error` says what is wrong
    Scene scene;      // valid when ok, empty otherwise
    ReadMessage error;
    std::vector<ReadMessage> warnings;  // lines skipped, in file order; kept on error too
};

// Reads a whole .ac file held in memory. Runs in time and memory linear in text.size(), whatever
// counts the file declares, and without recursion, however deep the objects nest. Several
// top-level objects are all kept, each with parent -1, objects[0] the first.
ReadResult read_ac(std::string_view text);

}  // namespace ac
