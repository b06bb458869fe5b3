// What the programs that load MilkShape 3D ASCII commonly cannot take, found in a model that
// reads back as structurally sound: MilkShape 3D itself and game engines' loaders keep names in
// 32-byte fields, bone indices in a signed byte and vertex indices in 16 bits, have no escape for
// a double quote inside a quoted name, look for textures beside the model and refuse nan and inf.
#pragma once

#include <vector>

#include "headless/milkshape/model.h"
#include "headless/text/message.h"

namespace milkshape {

inline constexpr int kConsumerNameLength = 31;    // characters in a 32-byte field
inline constexpr int kConsumerBones = 128;        // indices in a signed byte
inline constexpr int kConsumerMeshItems = 65535;  // vertices or triangles with 16-bit indices

// One warning per kind of limit that the model exceeds, at the line of its first offending
// place in the text and with the number of places; none for a model within every limit. In
// order of line.
std::vector<text::Message> consumer_limit_warnings(const Model &model);

}  // namespace milkshape
