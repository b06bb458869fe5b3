// Reads the text of an AC3D .ac scene file into an ac::Scene. Bad input gets one error with its
// line; lines it does not know inside an object are skipped with a warning, and the quirks other
// tools' files carry are read with a warning (refused when strict).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "headless/ac/ac_scene.h"
#include "headless/text/message.h"

namespace ac {

struct ReadResult {
    bool ok = false;  // false: `error` says what is wrong
    Scene scene;      // valid when ok, empty otherwise
    text::Message error;
    std::vector<text::Message> warnings;  // lines skipped, in file order; kept on error too
};

struct ReadOptions {
    // Refuse, with the error a reader without leniency gives, each quirk that is otherwise read
    // with a warning: MATERIAL keywords out of place, children missing at the end of the file,
    // subdivision asked for, Windows spellings of infinity and not-a-number.
    bool strict = false;
    // Threads that read objects' lines, as the worker pool counts them: 0 for one per core the
    // process may run on. Results are the same for any count.
    unsigned threads = 0;
    // Objects go to the threads in runs of about this many bytes of their lines; a file of
    // fewer than two runs is read on the calling thread alone.
    size_t run_bytes = 256 * 1024;
};

// Reads a whole .ac file held in memory. Runs in time and memory linear in text.size(), whatever
// counts the file declares, and without recursion, however deep the objects nest. Several
// top-level objects are all kept, each with parent -1, objects[0] the first.
ReadResult read_ac(std::string_view text, const ReadOptions &options = {});

}  // namespace ac
