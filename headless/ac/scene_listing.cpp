/*
 * Walks a scene's flat object array once and builds one text, a line for each object. A depth is
 * its parent's depth plus one, read from a side table filled along the way, so a parent must come
 * before its children in the array.
 */
#include "headless/ac/scene_listing.h"

#include <vector>

namespace {

const size_t kMaxIndentDepth = 32;

const char *kind_name(ac::ObjectKind kind) {
    switch (kind) {
        case ac::ObjectKind::world:
            return "world";
        case ac::ObjectKind::group:
            return "group";
        case ac::ObjectKind::poly:
            return "poly";
        case ac::ObjectKind::light:
            return "light";
    }
    return "?";
}

// Names are shown as they are, but for control bytes, which would break the one-line-per-object
// layout or the terminal: those are written as \xNN.
void append_printable(std::string &text, const std::string &name) {
    static const char kHex[] = "0123456789abcdef";
    // The unsigned type keeps bytes from 0x80 up from counting as negative and so as control
    // bytes: UTF-8 names pass through whole, while a newline, 0x0a, becomes \x0a.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            text += "\\x";
            text += kHex[c >> 4];
            text += kHex[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
}

}  // namespace

std::string list_scene(const ac::Scene &scene) {
    std::string text;
    std::vector<size_t> depth(scene.objects.size(), 0);
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const ac::Object &o = scene.objects[i];
        if (o.parent >= 0) depth[i] = depth[static_cast<size_t>(o.parent)] + 1;
        text.append(2 * std::min(depth[i], kMaxIndentDepth), ' ');
        // At depth 33 the indent stays at 64 spaces and [depth 33] precedes the kind.
        if (depth[i] > kMaxIndentDepth) text += "[depth " + std::to_string(depth[i]) + "] ";
        text += kind_name(o.kind);
        if (o.has_name) {
            text += " \"";
            append_printable(text, o.name);
            text += '"';
        } else {
            text += " (no name)";
        }
        text += ' ';
        text += std::to_string(o.vertices.size());
        text += " vertices ";
        text += std::to_string(o.surfaces.size());
        text += " surfaces\n";
    }
    return text;
}
