// The lines of an .ac object after its OBJECT line, through its `kids` line: names, placement,
// data blocks, and the counted blocks of vertex lines and surfaces with their refs.
// Used only inside the reader.
#pragma once

#include <cstdint>

#include "headless/ac/ac_scanner.h"
#include "headless/ac/ac_scene.h"

namespace ac {

// Reads the object's lines into `object`; returns the number of children its `kids` line
// declares.
uint32_t read_object_body(Scanner &scanner, Object &object);

// Passes over the same lines as read_object_body, reading only what says where they end: the
// counts of its blocks, the refs lines of its surfaces, the `kids` line. True with the children
// declared when that end is found; false where read_object_body is sure to fail, as the end
// can then not be told. Checks nothing else and says nothing.
bool skip_object_body(Scanner &scanner, uint32_t &kids);

}  // namespace ac
