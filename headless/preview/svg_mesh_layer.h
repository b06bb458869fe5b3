// The meshes of one preview view, drawn so that the picture stays small enough to render
// whatever the model's size: one <polygon> per triangle for a model of modest size; past that,
// the triangles merged into one <path> per mesh (one per view when meshes are many), those
// smaller than two grid cells filled in as a grid of covered cells, and the larger ones thinned
// to a fixed number.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "headless/milkshape/milkshape_reader.h"
#include "headless/preview/svg_preview.h"

namespace milkshape {

inline constexpr std::size_t kMaxPolygonTriangles = 20000;   // in the whole model, per view
inline constexpr std::size_t kMaxOutlinedTriangles = 20000;  // per view, once merged
inline constexpr std::size_t kMaxMeshPaths = 2000;           // per view

// True when the model has more triangles than are drawn one <polygon> each.
bool mesh_layer_merged(const Model &model);

// Appends one <g> holding the view's meshes: one <polygon> per triangle up to
// kMaxPolygonTriangles; past that at most kMaxMeshPaths paths, the thinned triangles' 40 and
// the covered cells' few hundred.
void draw_mesh_layer(std::string &out, const Model &model, const PreviewLayout &layout, View view);

// Numbers as the preview writes them: C locale, at most two decimals, no "-0".
void append_svg_number(std::string &out, double value);

inline constexpr std::size_t kSubpathsPerPath = 500;

// Subpaths gathered into <path> elements of at most kSubpathsPerPath each: renderers slow down
// sharply on one path of many thousand subpaths (rsvg-convert takes minutes over 20,000 dots).
class SvgPathWriter {
public:
    // attributes: written into every <path ...> before its d.
    SvgPathWriter(std::string &out, std::string attributes)
        : out_(out), attributes_(std::move(attributes)) {}
    ~SvgPathWriter() { flush(); }
    SvgPathWriter(const SvgPathWriter &) = delete;
    SvgPathWriter &operator=(const SvgPathWriter &) = delete;

    // The path data to append one subpath to.
    std::string &subpath() {
        if (count_ == kSubpathsPerPath) flush();
        ++count_;
        return d_;
    }
    // Ends the current <path>, if it holds anything.
    void flush();

private:
    std::string &out_;
    std::string attributes_, d_;
    std::size_t count_ = 0;
};

}  // namespace milkshape
