// Reads MilkShape 3D ASCII text back into records and checks its structure.
#pragma once

#include <string_view>
#include <vector>

#include "headless/milkshape/model.h"
#include "headless/text/message.h"

namespace milkshape {

struct ReadResult {
    bool ok = false;
    Model model;          // on a fault: everything read before it
    text::Message error;  // the first fault, when not ok
    // Legal but suspicious, e.g. two bones with the same name; in file order.
    std::vector<text::Message> warnings;
};

// Parses and checks the whole text. Accepts LF, CR LF or CR line ends, blank lines and `//`
// comment lines anywhere; skips GroupComments/MaterialComments/BoneComments/ModelComment sections.
ReadResult read_milkshape(std::string_view text);

}  // namespace milkshape
