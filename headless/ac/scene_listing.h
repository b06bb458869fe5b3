// The object tree of a scene as text, for --list.
#pragma once

#include <string>

#include "headless/ac/ac_scene.h"

// One line per object in pre-order: indentation by depth, type, quoted name, vertex and surface
// counts. Indentation stops growing at a fixed depth, beyond which the depth is written out.
std::string list_scene(const ac::Scene &scene);
