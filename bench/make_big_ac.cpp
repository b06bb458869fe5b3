// Writes a deterministic .ac scene for the whole-program benchmark: a world of 40 groups of
// nested polygon objects (2,000 objects unless told), sixteen materials, and polygons of 3 to 8
// corners (regular polygons in random planes, so every one is valid and convex), about TRIANGLES
// triangles in all.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

// Exits with 2 on wrong usage and 1 when the output cannot be opened or closed. Objects are
// written as they are made, but each one's vertices and surfaces are collected in strings first,
// because the two are produced together and the file wants all vertices before the surfaces.
int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_big_ac OUTPUT.ac TRIANGLES [OBJECTS]\n");
        return 2;
    }
    FILE *out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    // A target, not an exact count: 600000 over 2,000 objects gives 600000 / 6000 + 1 = 101
    // polygons per object. Text that is not a number reads as 0 and gives one polygon each.
    const long triangles = std::atol(argv[2]);
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), positive(0.0, 1.0);

    std::fprintf(out, "AC3Db\n");
    for (int m = 0; m < 16; ++m) {
        std::fprintf(out,
                     "MATERIAL \"m%d\" rgb %.3f %.3f %.3f  amb 0.2 0.2 0.2  emis 0 0 0  "
                     "spec 0.5 0.5 0.5  shi %d  trans 0\n",
                     m, positive(random), positive(random), positive(random), 4 * m);
    }
    const int groups = 40;
    // The division drops the remainder, so OBJECTS 100 gives 2 per group, 80 in all; anything
    // under 40 is raised to one per group.
    const int objects_per_group = argc == 4 ? std::max(1, std::atoi(argv[3]) / groups) : 50;
    // Polygons average 3.5 triangles, and one object in seven is a NULL_ marker without a mesh.
    const long polygons_per_object = triangles / (3L * groups * objects_per_group) + 1;
    std::fprintf(out, "OBJECT world\nkids %d\n", groups);
    for (int g = 0; g < groups; ++g) {
        // A group's direct children are the heads of its chains, hence the rounding up: 50 objects
        // make 10 chains, and 7 make 2, of five and two objects.
        std::fprintf(out, "OBJECT group\nname \"group%d\"\nloc %.3f 0 %.3f\nkids %d\n", g,
                     10 * unit(random), 10 * unit(random), (objects_per_group + 4) / 5);
        for (int o = 0; o < objects_per_group; ++o) {
            // Objects nest in chains of five under each group: deep and wide.
            const bool last_in_chain = o % 5 == 4 || o == objects_per_group - 1;
            std::fprintf(out, "OBJECT poly\nname \"%s%d_%d\"\n", o % 7 == 6 ? "NULL_part" : "part",
                         g, o);
            if (o % 3 == 0) std::fprintf(out, "texture \"tex%d.png\"\n", o % 4);
            std::fprintf(out, "crease 45\nloc %.4f %.4f %.4f\n", unit(random), unit(random),
                         unit(random));
            std::string vertices, surfaces;
            long vertex_count = 0;
            char line[160];
            for (long p = 0; p < polygons_per_object; ++p) {
                // Gives 3 to 8 corners, 5.5 on average, which is 3.5 triangles once split.
                const int n = 3 + static_cast<int>(random() % 6);
                const double cx = 5 * unit(random), cy = 5 * unit(random), cz = 5 * unit(random);
                // Two perpendicular directions spanning a random plane.
                double ax = unit(random), ay = unit(random), az = unit(random) + 1.5;
                // The added 1.5 keeps az at 0.5 or more, so this length cannot be zero.
                const double al = std::sqrt(ax * ax + ay * ay + az * az);
                ax /= al, ay /= al, az /= al;
                // Perpendicular to a, since ax * ay - ay * ax is 0. It vanishes when ax and ay are
                // both 0, and the 1e-9 below then prevents a division by zero.
                double bx = ay, by = -ax, bz = 0;
                const double bl = std::sqrt(bx * bx + by * by) + 1e-9;
                bx /= bl, by /= bl;
                const double radius = 0.05 + 0.2 * positive(random);
                std::snprintf(line, sizeof line, "SURF 0x%02x\nmat %d\nrefs %d\n",
                              (p & 1) ? 0x10 : 0x00, static_cast<int>(random() % 16), n);
                surfaces += line;
                for (int c = 0; c < n; ++c) {
                    // Corners go round the circle in order, which keeps the polygon convex: with n
                    // = 4 they lie at centre + r a, + r b, - r a and - r b.
                    const double angle = 6.283185307179586 * c / n;
                    const double x = cx + radius * (std::cos(angle) * ax + std::sin(angle) * bx);
                    const double y = cy + radius * (std::cos(angle) * ay + std::sin(angle) * by);
                    const double z = cz + radius * (std::cos(angle) * az + std::sin(angle) * bz);
                    std::snprintf(line, sizeof line, "%.5f %.5f %.5f\n", x, y, z);
                    vertices += line;
                    // Vertices are not shared between polygons, so the running count serves as the
                    // reference and ends as numvert. The texture coordinates trace a circle of
                    // radius 0.5 about (0.5, 0.5) and stay within 0 to 1.
                    std::snprintf(line, sizeof line, "%ld %.4f %.4f\n", vertex_count++,
                                  0.5 + 0.5 * std::cos(angle), 0.5 + 0.5 * std::sin(angle));
                    surfaces += line;
                }
            }
            // The kids line closes the object's record: with 1, the object written next becomes
            // its child; with 0, the chain ends and the next object belongs to the group.
            std::fprintf(out, "numvert %ld\n%snumsurf %ld\n%skids %d\n", vertex_count,
                         vertices.c_str(), polygons_per_object, surfaces.c_str(),
                         last_in_chain ? 0 : 1);
        }
    }
    // Closing flushes what is still buffered, so a late write error, such as a full disk, shows up
    // here.
    return std::fclose(out) == 0 ? 0 : 1;
}
