// The MATERIAL line of an .ac file. Used only inside the reader.
#pragma once

#include "headless/ac/ac_scanner.h"
#include "headless/ac/ac_scene.h"

namespace ac {

// From the rest of a MATERIAL line: an optional name, then rgb, amb, emis, spec (three numbers
// each), shi and trans (one each).
Material read_material(Scanner &scanner, Fields &fields);

}  // namespace ac
