/*
 * Renders a parsed scene as text, one line for each object in scene order, indented by its depth
 * under its parents, with its kind, name and vertex and surface counts.
 */
#include "standin/scene_listing.h"

#include <vector>

namespace {

const size_t kMaxIndentDepth = 32;

const char *kind_name(ac::ObjectKind kind) {
    switch (kind) {
        case ac::ObjectKind::world: return "world";
        case ac::ObjectKind::group: return "group";
        case ac::ObjectKind::poly: return "poly";
        case ac::ObjectKind::light: return "light";
    }
    return "?";
}

}  // namespace

std::string list_scene(const ac::Scene &scene) {
    std::string text;
    std::vector<size_t> depth(scene.objects.size(), 0);
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const ac::Object &o = scene.objects[i];
        // Needs each parent to come before its children, as its depth is read from the table here.
        if (o.parent >= 0) depth[i] = depth[static_cast<size_t>(o.parent)] + 1;
        text.append(2 * std::min(depth[i], kMaxIndentDepth), ' ');
        // At depth 40 the line gets 64 spaces and then "[depth 40] ".
        if (depth[i] > kMaxIndentDepth) text += "[depth " + std::to_string(depth[i]) + "] ";
        text += kind_name(o.kind);
        text += o.has_name ? " \"" + o.name + "\"" : " (no name)";
        text += " " + std::to_string(o.vertices.size()) + " vertices";
        text += " " + std::to_string(o.surfaces.size()) + " surfaces\n";
    }
    return text;
}
