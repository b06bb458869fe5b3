// Draws a MilkShape model as an SVG: front, side and top views at one scale, meshes as light
// triangles, bones as dots joined to their parents.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "headless/milkshape/model.h"
#include "headless/milkshape/skeleton.h"

namespace milkshape {

enum class View { kFront = 0, kSide = 1, kTop = 2 };
inline constexpr std::array<View, 3> kViews = {View::kFront, View::kSide, View::kTop};
std::string_view view_name(View view);  // "front", "side", "top"

struct Point2 {
    double x = 0, y = 0;
};

struct Panel {
    double x = 0, y = 0, width = 0, height = 0;
};

// Where render_svg puts things: one panel per view, left to right front, side, top; the model's
// bounding box (vertices and bone centres) centred in every panel at one common scale.
struct PreviewLayout {
    double width = 0, height = 0;    // of the picture, in pixels
    double scale = 1;                // pixels per model unit, the same in all views
    std::array<Panel, 3> panels;     // indexed by View
    std::array<double, 3> centre{};  // model point drawn at each panel's centre
    bool empty = true;               // nothing to draw: no vertices and no bones
};

inline constexpr double kDefaultPreviewWidth = 1200;
inline constexpr std::size_t kMaxPreviewElements = 200000;
// Up to this many bones each has its own line, dot and tooltip in every view (9 elements); past
// it the lines and dots of a view are merged into paths, and tooltips are kept in the front view
// while the bones are at most kMaxBoneTooltips.
inline constexpr std::size_t kMaxBonesOneByOne = 14000;
inline constexpr std::size_t kMaxBoneTooltips = 60000;
inline constexpr std::size_t kMaxNames = 1000;  // drawn names per view

PreviewLayout layout_preview(const Model &model, double width = kDefaultPreviewWidth);

// Picture position of a model point. front: x right, y up. side (seen from +x): -z right, y up.
// top (seen from +y): x right, z down.
Point2 project(const PreviewLayout &layout, View view, const std::array<double, 3> &point);

// An SVG of the given width in pixels, of at most kMaxPreviewElements elements whatever the
// model. Bone dots sit at project(layout, view, bone_world_positions()[i]); while the bones are
// few enough (kMaxBonesOneByOne), each is a <circle data-bone="i"> inside <g id="front|side|top">
// with the bone's name as its tooltip, and names are drawn where they fit without overlapping.
std::string render_svg(const Model &model, double width = kDefaultPreviewWidth);

}  // namespace milkshape
