// The line a successful conversion ends with: what the written file holds, read back from the
// file itself in one pass, so that it tells what is on disk.
#pragma once

#include <optional>
#include <string>

struct MilkShapeCounts {
    long long meshes = 0, triangles = 0, materials = 0, bones = 0;
};

// Counts the sections of a MilkShape 3D ASCII file as the plugin writes it, a block at a time
// (the file is never held whole). Empty when the file cannot be read or is laid out otherwise.
std::optional<MilkShapeCounts> count_milkshape_file(const std::string &path);

// "figure.txt: 12 meshes, 144 triangles, 12 materials, 17 bones"
std::string summary_line(const std::string &path, const MilkShapeCounts &counts);
