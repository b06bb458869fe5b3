// The counted blocks of an .ac object: its vertex lines and its surfaces with their refs.
// Used only inside the reader.
#pragma once

#include <cstdint>

#include "headless/ac/ac_scanner.h"
#include "headless/ac/ac_scene.h"

namespace ac {

// The n vertex lines after a `numvert n` line.
void read_vertices(Scanner &scanner, Object &object, uint32_t n);

// The n surfaces after a `numsurf n` line, each from its SURF line through its refs.
void read_surfaces(Scanner &scanner, Object &object, uint32_t n);

}  // namespace ac
