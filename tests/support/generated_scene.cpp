/*
 * Writes an .ac scene as text: groups of small random objects first, then long spiral polygons
 * with one more small group between them. Each polygon object passes through poly_object, which
 * lays out vertices and surfaces. One random generator is handed by reference through every
 * small_group call, so adding or moving a draw changes the shapes that follow. Each kids count is
 * written before its children and has to match the number of objects appended after it.
 */
#include "tests/support/generated_scene.h"

#include <cmath>
#include <cstdio>
#include <random>

std::vector<Vec3d> spiral_polygon(double turns, double step) {
    // The radius equals the angle in radians, so turns = 100 winds round about 16 times and, with
    // a step of 0.01, gives roughly 19,800 corners.
    std::vector<Vec3d> points;
    for (double r = 1; r <= turns; r += step)
        points.push_back({r * std::cos(r), r * std::sin(r), 0});
    // The way back lies 0.5 further out and 0.2 radians ahead. At the same angle that is a radius
    // 0.3 larger, well inside the 6.28 between windings, so the band does not cross itself.
    for (double r = turns; r >= 1; r -= step)
        points.push_back({(r + 0.5) * std::cos(r + 0.2), (r + 0.5) * std::sin(r + 0.2), 0});
    return points;
}

namespace {

void append(std::string &text, const char *format, double a, double b, double c) {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b, c);
    text += line;
}

// One poly object holding the given polygons (flags: 0x00 flat, 0x10 smooth).
void poly_object(std::string &text, const std::string &name,
                 const std::vector<std::vector<Vec3d>> &polygons, unsigned flags, int material,
                 double x) {
    text += "OBJECT poly\nname \"" + name + "\"\ncrease 45\n";
    append(text, "loc %.3f %.3f %.3f\n", x, 0.5 * x, 0);
    size_t vertices = 0;
    for (const auto &polygon : polygons) vertices += polygon.size();
    text += "numvert " + std::to_string(vertices) + "\n";
    for (const auto &polygon : polygons)
        for (const Vec3d &p : polygon) append(text, "%.6g %.6g %.6g\n", p.x, p.y, p.z);
    text += "numsurf " + std::to_string(polygons.size()) + "\n";
    // Polygons share no vertices. With polygons of 5 and 4 corners the first refers to vertices 0
    // to 4 and the second to 5 to 8, in the order they were written above.
    size_t first = 0;
    for (const auto &polygon : polygons) {
        char header[64];
        std::snprintf(header, sizeof header, "SURF 0x%02x\nmat %d\nrefs %zu\n", flags, material,
                      polygon.size());
        text += header;
        for (size_t k = 0; k < polygon.size(); ++k)
            append(text, "%.0f %.3f %.3f\n", double(first + k), 0.1 * double(k % 10), 0.5);
        first += polygon.size();
    }
    text += "kids 0\n";
}

// A group of count small objects of one to four polygons: convex ones, and stars (concave).
void small_group(std::string &text, std::mt19937 &random, const std::string &name, int count) {
    std::uniform_real_distribution<double> unit(-1, 1);
    text += "OBJECT group\nname \"" + name + "\"\n";
    append(text, "loc %.3f %.3f %.3f\n", unit(random), unit(random), unit(random));
    text += "kids " + std::to_string(count) + "\n";
    for (int o = 0; o < count; ++o) {
        std::vector<std::vector<Vec3d>> polygons;
        const int polygon_count = 1 + static_cast<int>(random() % 4);
        for (int p = 0; p < polygon_count; ++p) {
            // Every other polygon a star, concave; the rest convex. Tilted out of the plane.
            const int n = 3 + static_cast<int>(random() % 8);
            // Below six corners the shape would not be concave. With n = 6 the chord between two
            // outer corners passes 0.5 from the centre, so an inner corner at 0.4 dents the
            // outline; with n = 5 it passes at 0.31.
            const bool star = p % 2 == 1 && n >= 6;
            const double tilt = 0.3 * unit(random), cx = 3 * unit(random);
            std::vector<Vec3d> polygon;
            for (int c = 0; c < n; ++c) {
                const double angle = 6.283185307179586 * c / n;
                const double r = star && c % 2 ? 0.4 : 1.0;
                // z is tilt times the x offset from the centre, so the tilted polygon stays
                // planar.
                polygon.push_back(
                    {cx + r * std::cos(angle), r * std::sin(angle), tilt * r * std::cos(angle)});
            }
            polygons.push_back(polygon);
        }
        // Objects 8, 17, 26 and so on get the NULL_ prefix; in a group of 16 that is only object
        // 8.
        poly_object(text, (o % 9 == 8 ? "NULL_" : name + "_") + std::to_string(o), polygons,
                    random() % 2 ? 0x10 : 0x00, static_cast<int>(random() % 2), unit(random));
    }
}

}  // namespace

std::string generated_ac_scene(uint32_t seed, int small_objects) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::string text = "AC3Db\n";
    text +=
        "MATERIAL \"a\" rgb 1 0.5 0.2  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  "
        "trans 0\n";
    text +=
        "MATERIAL \"b\" rgb 0.2 0.4 1  amb 0.1 0.1 0.1  emis 0 0 0  spec 1 1 1  shi 40  trans "
        "0.3\n";

    // The world holds groups of small objects, a spiral that leaves the pool part spent, one that
    // then runs it dry, a few small objects that refill it a little, and a spiral that finds it
    // part full.
    const int groups = 4, few = 16;
    // The five are the four spirals and the group "few"; with four groups the world has nine kids.
    text += "OBJECT world\nkids " + std::to_string(groups + 5) + "\n";
    for (int g = 0; g < groups; ++g)
        small_group(text, random, "group" + std::to_string(g), small_objects / groups);
    poly_object(text, "drain", {spiral_polygon(100, 0.01)}, 0x00, 0, 1);
    poly_object(text, "dry", {spiral_polygon(100, 0.01)}, 0x10, 1, 2);
    small_group(text, random, "few", few);
    poly_object(text, "part full", {spiral_polygon(30, 0.05)}, 0x10, 0, 3);
    poly_object(text, "after", {spiral_polygon(30, 0.05)}, 0x00, 1, 4);
    return text;
}
