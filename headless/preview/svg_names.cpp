#include "headless/preview/svg_names.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

#include "headless/preview/svg_mesh_layer.h"

namespace milkshape {
namespace {

constexpr double kFontSize = 10;
constexpr double kCharWidth = 6.2;  // generous average advance at kFontSize
constexpr double kAscent = 8, kDescent = 2.5;
constexpr std::size_t kMaxNameChars = 18;  // longer names end in an ellipsis
constexpr double kCell = 3;                // label placement grid, pixels
constexpr double kAllowedOverlap = 0.1;    // share of a label's cells that may be taken
constexpr double kLeaderLengths[] = {16, 30, 44, 58, 72, 86};  // from a dot to a label set apart
constexpr const char *kLeaderColour = "#707070";

std::string number(double value) {
    std::string out;
    append_svg_number(out, value);
    return out;
}

// Length of a well-formed UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = at(i);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4 || i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    }
    unsigned char second = at(i + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;                        // overlong
    if (lead == 0xED && second > 0x9F) return 0;                        // surrogate
    if (lead == 0xF0 && second < 0x90) return 0;                        // overlong
    if (lead == 0xF4 && second > 0x8F) return 0;                        // past U+10FFFF
    if (lead == 0xC2 && second < 0xA0) return 0;                        // C1 control
    if (lead == 0xEF && second == 0xBF && at(i + 2) >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return length;
}

// Appends the character at s[i] as XML character data and steps past it. Control bytes become
// '?'; bytes that are not UTF-8 are read as Latin-1, which is what older Windows tools write.
void append_escaped_char(std::string &out, std::string_view s, std::size_t &i) {
    auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
        switch (s[i]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += byte < 0x20 || byte == 0x7F ? '?' : s[i];
        }
        ++i;
    } else if (std::size_t length = utf8_length(s, i)) {
        out += s.substr(i, length);
        i += length;
    } else {
        if (byte >= 0xA0) {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        } else {
            out += '?';
        }
        ++i;
    }
}

std::string escaped_text(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) append_escaped_char(out, s, i);
    return out;
}

// A name as drawn: escaped, at most kMaxNameChars characters; `chars` gets the drawn count.
std::string label_text(std::string_view name, std::size_t &chars) {
    std::string out;
    std::vector<std::size_t> ends;  // out.size() after each character
    for (std::size_t i = 0; i < name.size();) {
        append_escaped_char(out, name, i);
        ends.push_back(out.size());
    }
    chars = ends.size();
    if (chars > kMaxNameChars) {
        std::size_t kept = kMaxNameChars - 1;
        while (kept > 1 && out[ends[kept - 1] - 1] == ' ' && ends[kept - 1] - ends[kept - 2] == 1)
            --kept;
        out.resize(ends[kept - 1]);
        out += "\xE2\x80\xA6";  // ellipsis
        chars = kept + 1;
    }
    return out;
}

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Coarse grid over one panel recording where dots, bone lines and names already are.
class Occupancy {
public:
    enum Kind : char { kFree = 0, kLine = 1, kSolid = 2, kName = 3, kLeader = 4 };

    explicit Occupancy(const Panel &panel)
        : panel_(panel),
          columns_(static_cast<int>(std::ceil(panel.width / kCell))),
          rows_(static_cast<int>(std::ceil(panel.height / kCell))),
          taken_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), kFree) {}

    // Cells a straight segment passes through, sampled every half cell.
    void mark_segment(Point2 a, Point2 b, Kind kind = kLine) {
        along(a, b, [&](double x, double y) {
            mark({x, y, x, y}, kind);
            return true;
        });
    }

    // Whether a segment crosses no name (leader lines may cross one another).
    bool segment_clear(Point2 a, Point2 b) const {
        return along(a, b, [&](double x, double y) {
            auto [c, r, c1, r1] = cells({x, y, x, y});
            return taken_[index(c, r)] != kName;
        });
    }

    void mark(const Box &box, Kind kind = kSolid) {
        auto [c0, r0, c1, r1] = cells(box);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                char &cell = taken_[index(c, r)];
                cell = std::max(cell, static_cast<char>(kind));
            }
        }
    }

    // Inside the panel, clear of every name placed before and covering few dots. Bone lines do
    // not count: a name's white outline keeps it legible over them.
    bool fits(const Box &box) const {
        if (box.x0 < panel_.x + 2 || box.y0 < panel_.y + 2 ||
            box.x1 > panel_.x + panel_.width - 2 || box.y1 > panel_.y + panel_.height - 2) {
            return false;
        }
        auto [c0, r0, c1, r1] = cells(box);
        const int solid_allowed = static_cast<int>(kAllowedOverlap * (c1 - c0 + 1) * (r1 - r0 + 1));
        int solid = 0;
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                char cell = taken_[index(c, r)];
                if (cell >= kName) return false;
                if (cell == kSolid && ++solid > solid_allowed) return false;
            }
        }
        return true;
    }

private:
    // Calls visit(x, y) every half cell along a segment while it returns true.
    template <class Visit>
    static bool along(Point2 a, Point2 b, Visit visit) {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const int steps = static_cast<int>(std::ceil(length / (kCell / 2)));
        for (int k = 0; k <= steps; ++k) {
            double t = steps ? static_cast<double>(k) / steps : 0;
            if (!visit(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t)) return false;
        }
        return true;
    }

    std::array<int, 4> cells(const Box &box) const {
        auto column = [&](double x) {
            return std::clamp(static_cast<int>(std::floor((x - panel_.x) / kCell)), 0,
                              columns_ - 1);
        };
        auto row = [&](double y) {
            return std::clamp(static_cast<int>(std::floor((y - panel_.y) / kCell)), 0, rows_ - 1);
        };
        return {column(box.x0), row(box.y0), column(box.x1), row(box.y1)};
    }
    std::size_t index(int c, int r) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(c);
    }

    Panel panel_;
    int columns_, rows_;
    std::vector<char> taken_;
};

// A place for a label: its text position and anchor, and the box it covers.
struct Placement {
    double x = 0, baseline = 0;
    const char *anchor = nullptr;  // null: start
    Box box;
};

// The label of width w put against point p on the side that direction (ux, uy) points to.
Placement beyond(Point2 p, double ux, double uy, double w) {
    Placement at;
    if (ux > 0.3) {
        at.x = p.x + 1;
        at.box.x0 = at.x;
    } else if (ux < -0.3) {
        at.x = p.x - 1;
        at.anchor = "end";
        at.box.x0 = at.x - w;
    } else {
        at.x = p.x;
        at.anchor = "middle";
        at.box.x0 = p.x - w / 2;
    }
    at.box.x1 = at.box.x0 + w;
    if (uy > 0.3)
        at.baseline = p.y + 1 + kAscent;
    else if (uy < -0.3)
        at.baseline = p.y - 1 - kDescent;
    else
        at.baseline = p.y + kAscent / 2 - 0.5;
    at.box.y0 = at.baseline - kAscent;
    at.box.y1 = at.baseline + kDescent;
    return at;
}

// Dots at the same pixel: a label set apart from them could not say which one it names.
std::vector<bool> alone_at_their_spot(const std::vector<NameDot> &dots) {
    std::unordered_map<std::uint64_t, int> at_spot;
    auto spot = [](Point2 p) {
        const auto x = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(p.x)));
        const auto y = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(p.y)));
        return (static_cast<std::uint64_t>(x) << 32) | y;
    };
    for (const NameDot &d : dots)
        if (d.drawn) ++at_spot[spot(d.at)];
    std::vector<bool> alone(dots.size(), false);
    for (std::size_t i = 0; i < dots.size(); ++i)
        alone[i] = dots[i].drawn && at_spot[spot(dots[i].at)] == 1;
    return alone;
}

constexpr std::array<std::array<double, 2>, 8> kDirections = {{{1, 0},
                                                               {-1, 0},
                                                               {0, -1},
                                                               {0, 1},
                                                               {0.7071, -0.7071},
                                                               {-0.7071, -0.7071},
                                                               {0.7071, 0.7071},
                                                               {-0.7071, 0.7071}}};

}  // namespace

std::string svg_escaped(std::string_view name) {
    return escaped_text(name);
}

// Greedy: shallow bones first; each name tried right, left, above and below its dot, then, for
// a dot alone at its spot, further out in eight directions with a leader line; kept at the first
// place clear of every earlier name and leader and nearly free of dots.
void draw_bone_names(std::string &out, const Model &model, const Panel &panel,
                     const std::vector<NameDot> &dots, double root_radius) {
    const auto &bones = model.bones;
    Occupancy occupancy(panel);
    for (const NameDot &d : dots) {
        if (!d.drawn) continue;
        const double r = d.radius + 1;
        occupancy.mark({d.at.x - r, d.at.y - r, d.at.x + r, d.at.y + r});
        if (d.parent >= 0) occupancy.mark_segment(dots[d.parent].at, d.at);
    }
    const std::vector<bool> alone = alone_at_their_spot(dots);
    std::vector<int> order(dots.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return dots[a].depth < dots[b].depth; });

    std::string labels;
    std::string leaders;
    SvgPathWriter leader_path(leaders, "");
    std::size_t placed = 0;
    for (int i : order) {
        if (placed == kMaxNames) break;
        const NameDot &dot = dots[i];
        if (!dot.drawn || bones[i].name.empty()) continue;
        std::size_t chars = 0;
        const std::string text = label_text(bones[i].name, chars);
        const double w = static_cast<double>(chars) * kCharWidth;
        const double r = dot.radius;
        const Point2 d = dot.at;
        // Beside the dot; above and below clear a root ring too, as roots often share a spot.
        const double around = root_radius + 3;
        const Placement beside[] = {
            beyond({d.x + r + 2, d.y}, 1, 0, w),
            beyond({d.x - r - 2, d.y}, -1, 0, w),
            beyond({d.x, d.y - around + 1}, 0, -1, w),
            beyond({d.x, d.y + around - 1}, 0, 1, w),
        };
        const Placement *chosen = nullptr;
        Placement apart;
        for (const Placement &p : beside) {
            if (occupancy.fits(p.box)) {
                chosen = &p;
                break;
            }
        }
        for (std::size_t l = 0; !chosen && alone[i] && l < std::size(kLeaderLengths); ++l) {
            for (const auto &[ux, uy] : kDirections) {
                const Point2 from{d.x + ux * (r + 1), d.y + uy * (r + 1)};
                const Point2 to{d.x + ux * kLeaderLengths[l], d.y + uy * kLeaderLengths[l]};
                apart = beyond(to, ux, uy, w);
                if (!occupancy.fits(apart.box) || !occupancy.segment_clear(from, to)) continue;
                occupancy.mark_segment(from, to, Occupancy::kLeader);
                std::string &path = leader_path.subpath();
                path += 'M' + number(from.x) + ',' + number(from.y) + 'L' + number(to.x) + ',' +
                        number(to.y);
                chosen = &apart;
                break;
            }
        }
        if (!chosen) continue;
        const Box &b = chosen->box;
        occupancy.mark({b.x0 - 3, b.y0 - 1, b.x1 + 3, b.y1 + 1}, Occupancy::kName);
        ++placed;
        labels += "<text x=\"" + number(chosen->x) + "\" y=\"" + number(chosen->baseline) + "\"";
        if (chosen->anchor) labels += std::string(" text-anchor=\"") + chosen->anchor + "\"";
        labels += ">" + text + "</text>\n";
    }
    leader_path.flush();
    if (!leaders.empty()) {
        out += std::string("<g fill=\"none\" stroke=\"") + kLeaderColour +
               "\" stroke-width=\"0.7\">\n" + leaders + "</g>\n";
    }
    out += "<g font-size=\"" + number(kFontSize) +
           "\" fill=\"#202020\" stroke=\"#ffffff\" stroke-width=\"3\" stroke-linejoin=\"round\" "
           "paint-order=\"stroke\">\n" +
           labels + "</g>\n";
}

}  // namespace milkshape
