// Reads back the block structure of a file the plugin saved: every count line is followed by that
// many lines of the right shape, every line ends in CR LF, and nothing follows the last bone.
// Used by the fuzz targets and the tests, so it reports faults as text rather than asserting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct MilkshapeStructure {
    std::string fault;              // empty when the structure holds; else "line N: what"
    std::vector<int> mesh_corners;  // per mesh, in file order
    int bones = 0;
};

MilkshapeStructure read_milkshape_structure(std::string_view file);
