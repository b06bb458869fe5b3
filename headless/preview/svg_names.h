// Bone names in the preview: as XML text, shortened for a label, and placed so that no two
// labels overlap. Labels go beside their dot where there is room, else a little apart with a
// thin leader line to it; a bone whose name finds no room is still named by its dot's tooltip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "headless/milkshape/milkshape_reader.h"
#include "headless/preview/svg_preview.h"

namespace milkshape {

// A name as XML character data: markup characters escaped, control bytes as '?', bytes that
// are not UTF-8 read as Latin-1 (what older Windows tools write).
std::string svg_escaped(std::string_view name);

// One bone's dot in a view, as the labels must avoid it.
struct NameDot {
    Point2 at;
    double radius = 0;
    bool drawn = false;
    int parent = -1;  // the drawn parent dot its line goes to, or -1
    int depth = 1;    // 1 for a root: shallow bones are named first
};

// Appends the leader lines and the labels of one view's bones: at most kMaxNames labels, each
// clear of every other label. root_radius: the largest dot, which labels above and below clear.
void draw_bone_names(std::string &out, const Model &model, const Panel &panel,
                     const std::vector<NameDot> &dots, double root_radius);

}  // namespace milkshape
