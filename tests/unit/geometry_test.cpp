// Host-side geometry: triangulation, corner normals, transforms, centres, and the conversion of
// an .ac scene into the headless host's scene.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "headless/geometry/normals.h"
#include "headless/geometry/triangulate.h"
#include "headless/host/scene_from_ac.h"

namespace {

// Polygons and scenes are built in code here, with no model file read. The triangulation tests
// send flat polygons through triangulate_flat and judge the index triples that come back: sound
// polygons by area, winding and containment, broken or huge ones by count and distinct indices.
// The scene tests assemble ac objects under a world object, have scene_from_ac turn them into host
// objects, and compare corners, normals, centres and tables with values worked out by hand. Host
// objects are looked up by their index in the source scene, so objects[0] is the world and
// objects[1] the first object after it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Polygon = std::vector<Point2d>;

// Signed: positive when a, b, c run counter-clockwise. (0,0), (1,0), (0,1) gives 1, and swapping
// two corners gives -1.
double twice_area(const Point2d &a, const Point2d &b, const Point2d &c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Shoelace sum over the edges, with the modulo closing the last corner back to the first. The sign
// carries the winding, which expect_exact_triangulation relies on: a counter-clockwise unit square
// gives 2, its reversal -2.
double twice_area(const Polygon &p) {
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point2d &a = p[i], &b = p[(i + 1) % p.size()];
        sum += a[0] * b[1] - a[1] * b[0];
    }
    return sum;
}

// Strictly inside, by the crossing rule (points are kept off edges by the callers).
bool inside(const Polygon &p, const Point2d &q) {
    bool in = false;
    // j trails i by one corner and starts at the last, so the closing edge is tested too. For an
    // empty polygon the wrapped j is not used, as the loop body does not run.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        // The edge counts when its ends lie on different sides of q's height. Using the same
        // strict comparison for both ends makes a corner exactly at that height count once, and
        // rules out horizontal edges before the division by their zero height.
        if ((p[i][1] > q[1]) != (p[j][1] > q[1]) &&
            q[0] < (p[j][0] - p[i][0]) * (q[1] - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0]) {
            in = !in;
        }
    }
    return in;
}

// Gives 2 * tips corners, counter-clockwise from angle 0, with even indices on the outer radius
// and odd ones on the inner. star(7, 1, 3) has 14 corners, and the seven inner ones are reflex.
Polygon star(size_t tips, double inner, double outer) {
    Polygon p;
    for (size_t i = 0; i < 2 * tips; ++i) {
        const double angle = std::numbers::pi * double(i) / double(tips);
        const double r = i % 2 ? inner : outer;
        p.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    return p;
}

// The same corners with the opposite winding, so twice_area changes sign while the covered region
// stays the same.
Polygon reversed(Polygon p) {
    return Polygon(p.rbegin(), p.rend());
}

// A polygon of the plane z = 0, through the triangulator's one entry: lifted into space and
// projected back along the plane's normal.
void triangulate_flat(Triangulator &triangulator, const Polygon &p, std::vector<uint32_t> &out) {
    std::vector<Vec3d> lifted;
    for (const Point2d &q : p) lifted.push_back({q[0], q[1], 0});
    // The normal stays +z whichever way p winds, so a reversed polygon reaches the triangulator
    // winding clockwise about the normal it is given.
    triangulator.triangulate(lifted, Vec3d{0, 0, 1}, out);
}

// n - 2 triangles of three distinct corners each.
void expect_full_triangulation(const std::vector<uint32_t> &triangles, size_t n) {
    // The subtraction is unsigned, so n must be at least 2. The comb's 20 corners, for example,
    // must give 18 triangles and 54 indices.
    ASSERT_EQ(triangles.size(), 3 * (n - 2));
    for (size_t t = 0; t < triangles.size(); t += 3) {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        ASSERT_TRUE(a < n && b < n && c < n) << "triangle " << t / 3;
        ASSERT_TRUE(a != b && b != c && a != c) << "triangle " << t / 3;
    }
}

// A correct triangulation of a simple polygon: same area, same winding, all inside.
void expect_exact_triangulation(Triangulator &triangulator, const Polygon &p) {
    std::vector<uint32_t> triangles;
    triangulate_flat(triangulator, p, triangles);
    expect_full_triangulation(triangles, p.size());
    const double area = twice_area(p);
    double sum = 0;
    for (size_t t = 0; t < triangles.size(); t += 3) {
        const Point2d &a = p[triangles[t]], &b = p[triangles[t + 1]], &c = p[triangles[t + 2]];
        const double part = twice_area(a, b, c);
        // Multiplying by the sign of the whole area lets one test serve both windings. The small
        // negative allowance accepts zero-area triangles, which collinear corners can produce,
        // along with rounding.
        EXPECT_GE(part * (area > 0 ? 1 : -1), -1e-12) << "triangle " << t / 3 << " flips winding";
        // The centroid of a sliver lies practically on an edge, where the crossing rule in
        // inside() may answer either way, so such triangles are left out of the containment test.
        if (std::abs(part) > 1e-9) {
            const Point2d centroid{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3};
            EXPECT_TRUE(inside(p, centroid)) << "triangle " << t / 3 << " leaves the polygon";
        }
        sum += part;
    }
    // The signed sum cannot prove the split right by itself. Cutting the dart (0,0), (2,1), (0,2),
    // (1,1) from corner 0 to corner 2 gives parts of 4 and -2, which still add up to the correct
    // 2. The winding and centroid tests above are what reject such a cut.
    EXPECT_NEAR(sum, area, 1e-9 * std::abs(area));
}

TEST(Triangulate, SimplePolygonsInBothWindings) {
    struct Case {
        const char *name;
        Polygon points;
    };
    // Teeth pointing up, reflex corners between them.
    const Polygon comb = {{0, 0}, {9, 0}, {9, 3}, {8, 3}, {8, 1}, {7, 1}, {7, 3},
                          {6, 3}, {6, 1}, {5, 1}, {5, 3}, {4, 3}, {4, 1}, {3, 1},
                          {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    Polygon spiral;  // a band wound many times: hundreds of reflex corners close to long ears
    for (double r = 1; r <= 30; r += 0.05) spiral.push_back({r * std::cos(r), r * std::sin(r)});
    // The way back runs outside the way out. At a given angle a it has r = a - 0.2 and so radius a
    // + 0.3, against a on the way out, while the next turn lies 2 pi further out. The band is
    // therefore 0.3 wide and does not touch itself, which the exact checks need.
    for (double r = 30; r >= 1; r -= 0.05) {
        spiral.push_back({(r + 0.5) * std::cos(r + 0.2), (r + 0.5) * std::sin(r + 0.2)});
    }
    // The two darts are one shape with a different first corner. A plain fan from corner 0 is
    // right when that corner is the reflex one and wrong in the other order, so together they
    // catch code that depends on where the list starts.
    const Case cases[] = {
        {"quad", {{0, 0}, {2, 0}, {2, 1}, {0, 1}}},
        {"dart", {{0, 0}, {2, 1}, {0, 2}, {1, 1}}},
        {"dart starting at the reflex corner", {{1, 1}, {0, 0}, {2, 1}, {0, 2}}},
        {"L", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}},
        {"collinear corners on the edges",
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}}},
        {"comb", comb},
        {"star", star(7, 1, 3)},
        {"star with many reflex corners", star(200, 5, 6)},
        {"spiral", spiral},
    };
    // Sharing it also exposes state carried from one polygon to the next: the 14-corner star, for
    // instance, follows the 20-corner comb.
    Triangulator triangulator;  // one for all, as the conversion uses it
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expect_exact_triangulation(triangulator, c.points);
        SCOPED_TRACE("reversed");
        expect_exact_triangulation(triangulator, reversed(c.points));
    }
}

// These inputs have no well-defined inside or winding, so area and containment are not checked.
// What must hold is the count and three distinct indices per triangle, even where the positions
// coincide: six corners on one point still give four triangles.
TEST(Triangulate, BrokenPolygonsStillGiveEveryTriangle) {
    struct Case {
        const char *name;
        Polygon points;
    };
    const Case cases[] = {
        {"collinear", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
        {"bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}},
        {"figure eight", {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {3, 0}, {2, 1}, {1, 0}, {0, 1}}},
        {"repeated corners", {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
        {"spike", {{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 5}, {1, 2}, {0, 2}}},
        {"NaN corner", {{0, 0}, {1, 0}, {kNaN, 1}, {0, 1}, {0.5, 0.5}}},
        {"all NaN", {{kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}}},
        {"infinite corners", {{0, 0}, {kInf, 0}, {kInf, kInf}, {-kInf, 1}, {0, kNaN}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> triangles;
        // A new triangulator for each case, so a failure here depends on that polygon alone and
        // not on what an earlier broken one left behind.
        Triangulator triangulator;
        triangulate_flat(triangulator, c.points, triangles);
        expect_full_triangulation(triangles, c.points.size());
    }
    // Two corners are the smallest input tried: n - 2 is 0, so the output must stay empty rather
    // than hold a degenerate triangle.
    std::vector<uint32_t> none;
    Triangulator triangulator;
    triangulate_flat(triangulator, Polygon{{0, 0}, {1, 0}}, none);
    EXPECT_TRUE(none.empty());
}

TEST(Triangulate, HugePolygonsStayBounded) {
    // The fixed seed makes the engine give the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    Polygon noise(kEarClipMaxCorners);  // self-intersecting everywhere
    for (Point2d &p : noise) p = {coordinate(random), coordinate(random)};
    Polygon nan_noise = noise;
    // Every third corner keeps its x and loses its y, which mixes NaN into a polygon that still
    // has finite corners between them.
    for (size_t i = 0; i < nan_noise.size(); i += 3) nan_noise[i][1] = kNaN;
    // The first star has a million corners, where work growing with the square of the count would
    // need about 10^12 steps. Nothing here measures time, so a lost bound shows up as a test that
    // takes far too long, not as a failed expectation.
    const Polygon polygons[] = {star(500000, 1, 2), noise, nan_noise, star(20000, 9, 10)};
    Triangulator triangulator;
    for (const Polygon &p : polygons) {
        std::vector<uint32_t> triangles;
        triangulate_flat(triangulator, p, triangles);
        expect_full_triangulation(triangles, p.size());
    }
}

TEST(Triangulate, NewellNormalFollowsTheWinding) {
    const std::vector<Vec3d> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // The normal is not scaled to length 1: its length is twice the enclosed area, hence 2 for the
    // unit square. The inputs are small whole numbers, so the result is exact and can be compared
    // with EXPECT_EQ.
    EXPECT_EQ(newell_normal(square), (Vec3d{0, 0, 2}));
    const std::vector<Vec3d> flipped(square.rbegin(), square.rend());
    EXPECT_EQ(newell_normal(flipped), (Vec3d{0, 0, -2}));
}

// --- The .ac scene conversion --------------------------------------------------------------

ac::Object make_object(ac::ObjectKind kind, int32_t parent = -1) {
    ac::Object o;
    o.kind = kind;
    // An index into the scene's object list, with -1 for no parent. Whoever builds the scene must
    // place the parent at that index, and the matching child link is added later by convert.
    o.parent = parent;
    return o;
}

void add_polygon(ac::Object &o, std::vector<uint32_t> vertices, uint32_t flags = 0,
                 uint32_t material = 0) {
    // Taken before the references are appended, since it has to be the index of this surface's
    // first one.
    const auto first = static_cast<uint32_t>(o.refs.size());
    // u encodes the vertex index, so a test can tell whether a corner kept the coordinates of its
    // own vertex: vertex 3 has u = 0.75, vertex 5 has 1.25.
    for (uint32_t v : vertices) o.refs.push_back({v, 0.25f * float(v), 0.5f});
    o.surfaces.push_back({flags, material, first, static_cast<uint32_t>(vertices.size()), 0});
}

// Links parents to children the way the reader does, then converts.
HostScene convert(ac::Scene scene, std::vector<std::string> *notes = nullptr) {
    // The scene is taken by value, so these links do not show up in the caller's copy. It must
    // arrive with empty child lists, or children would be listed twice. Walking in index order
    // leaves each child list in that order too.
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const int32_t p = scene.objects[i].parent;
        if (p >= 0) scene.objects[p].children.push_back(static_cast<uint32_t>(i));
    }
    return scene_from_ac(scene, notes);
}

// A unit cube around the origin, its six quads wound outwards.
ac::Object cube(uint32_t flags, bool has_crease, float crease) {
    ac::Object o = make_object(ac::ObjectKind::poly, 0);
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick the side on x, y and z. Vertex 5 is binary 101 and lies at
        // (0.5, -0.5, 0.5).
        o.vertices.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    }
    // The order within each face matters, because the face normal follows it. In {0, 2, 3, 1} the
    // first two edges go along +y and then +x, whose cross product is -z, which is outwards for
    // the side at z = -0.5.
    const std::vector<std::vector<uint32_t>> faces{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                   {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &f : faces) add_polygon(o, f, flags);
    o.has_crease = has_crease;
    o.crease = crease;
    return o;
}

ac::Scene world_with(std::vector<ac::Object> children) {
    ac::Scene scene;
    // The world takes index 0, so the children follow from index 1. Parents given to make_object
    // must count it: a child of the first object passed in has parent 1.
    scene.objects.push_back(make_object(ac::ObjectKind::world));
    for (ac::Object &c : children) scene.objects.push_back(std::move(c));
    return scene;
}

Vec3d position(const HostCorner &c) {
    return {c.x, c.y, c.z};
}
Vec3d normal(const HostCorner &c) {
    return {c.nx, c.ny, c.nz};
}

// The tolerance is absolute and applies to each component. A NaN component fails, since no
// comparison with NaN holds.
void expect_near(const Vec3d &actual, const Vec3d &expected, double tolerance = 1e-6) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Face normal from a triangle's world positions.
Vec3d triangle_normal(const HostObject &o, size_t surface) {
    // surface_starts holds the index of a surface's first corner in the shared corner list.
    // Reading three corners from there is enough because the surfaces are triangles by now.
    const HostCorner *c = &o.corners[o.surface_starts[surface]];
    return unit_or_zero(cross(position(c[1]) - position(c[0]), position(c[2]) - position(c[0])));
}

TEST(SceneFromAc, CubeNormalsFollowFlagsAndCrease) {
    struct Case {
        const char *name;
        uint32_t flags;
        bool has_crease;
        float crease;
        bool averaged;
    };
    // Neighbouring faces of a cube have normals 90 degrees apart, so averaging has to begin
    // exactly at crease 90. The flat case has the widest crease and still must not average, which
    // shows that the surface flag decides first.
    const Case cases[] = {
        {"flat", 0, true, 180, false},
        {"smooth, crease 61", ac::kSurfaceSmooth, true, 61, false},
        {"smooth, default crease", ac::kSurfaceSmooth, false, 0, false},
        {"smooth, crease 89", ac::kSurfaceSmooth, true, 89, false},
        {"smooth, crease 90 (the angle itself counts)", ac::kSurfaceSmooth, true, 90, true},
        {"smooth, crease 180", ac::kSurfaceSmooth, true, 180, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HostScene host = convert(world_with({cube(c.flags, c.has_crease, c.crease)}));
        const HostObject &o = *host.objects[1];
        // Six quads of two triangles each.
        ASSERT_EQ(o.surface_sizes.size(), 12u);
        for (size_t s = 0; s < 12; ++s) {
            const Vec3d face = triangle_normal(o, s);
            for (size_t k = 0; k < 3; ++k) {
                const HostCorner &corner = o.corners[o.surface_starts[s] + k];
                // The cube is centred on the origin, so the mean of the three face normals at a
                // corner points along the corner's position: (1,0,0), (0,1,0) and (0,0,1) give the
                // direction of (1,1,1). Each quad must weigh the same, since a quad counted once
                // per triangle would pull the result to something like (2,1,1).
                const Vec3d corner_dir = unit_or_zero(position(corner));  // out from the centre
                expect_near(normal(corner), c.averaged ? corner_dir : face);
            }
        }
    }
}

TEST(SceneFromAc, SmoothingAveragesFacesWithinTheCreaseOnly) {
    // A ridge along the y axis: two faces tilted 20 degrees each way (40 between them) and a
    // third one folded down steeply beyond the right face.
    const double t = 20 * std::numbers::pi / 180;
    ac::Object o = make_object(ac::ObjectKind::poly, 0);
    o.vertices = {{0, 0, 0},
                  {0, 1, 0},
                  {float(-std::cos(t)), 0, float(-std::sin(t))},
                  {float(-std::cos(t)), 1, float(-std::sin(t))},
                  {float(std::cos(t)), 0, float(-std::sin(t))},
                  {float(std::cos(t)), 1, float(-std::sin(t))},
                  {float(std::cos(t)), 0, -3},
                  {float(std::cos(t)), 1, -3}};
    // Left and right have the normals (-sin 20, 0, cos 20) and (sin 20, 0, cos 20), 40 degrees
    // apart and so within the crease of 45. Their sum points straight up.
    add_polygon(o, {2, 0, 1, 3}, ac::kSurfaceSmooth);  // left
    add_polygon(o, {0, 4, 5, 1}, ac::kSurfaceSmooth);  // right
    // This face looks along +x. Its angle to the right face has cosine sin 20, or about 0.34,
    // which is 70 degrees and beyond the crease.
    add_polygon(o, {4, 6, 7, 5}, ac::kSurfaceSmooth);  // folded down
    o.has_crease = true;
    o.crease = 45;
    const HostScene host = convert(world_with({o}));
    const HostObject &h = *host.objects[1];
    ASSERT_EQ(h.corners.size(), 18u);
    const Vec3d right{std::sin(t), 0, std::cos(t)};
    // Each quad gives two triangles in a row: surfaces 0 to 3 are the left and right faces, 4 and
    // 5 the folded one.
    for (size_t s = 0; s < 6; ++s) {
        for (size_t k = 0; k < 3; ++k) {
            const HostCorner &c = h.corners[3 * s + k];
            // An exact comparison is fine here, because the ridge vertices are given as 0 and no
            // transform moves them.
            const bool on_ridge = c.x == 0;
            const bool on_fold = c.x > 0.5 && s < 4;
            SCOPED_TRACE(testing::Message() << "surface " << s << " corner " << k);
            if (s < 4 && on_ridge) {
                expect_near(normal(c), {0, 0, 1});  // left and right averaged
            } else if (s >= 4 || !on_fold) {
                expect_near(normal(c), triangle_normal(h, s));  // nothing else within 45
            } else {
                expect_near(normal(c), right);  // the fold is 70 degrees off
            }
        }
    }
}

TEST(SceneFromAc, CreaseAngleDecidesAtARidge) {
    // Two faces meeting along the y axis, their normals `angle` degrees apart.
    struct Case {
        double angle;
        bool has_crease;
        float crease;
        bool averaged;
    };
    // The cases at 60 and 62 degrees without a crease of their own bracket the default. The last
    // case shows that an explicit crease of 0 is taken at its word and not as unset: faces 10
    // degrees apart stay unsmoothed.
    const Case cases[] = {
        {60, false, 0, true},  {62, false, 0, false},  {40, true, 45, true},
        {50, true, 45, false}, {170, true, 180, true}, {10, true, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees, crease " << c.crease);
        // Each face tilts by half the angle away from +z, so the average is (0, 0, 1) whatever the
        // angle. At 170 degrees the two normals still add up to about 0.17 along z, which is
        // enough to give a direction.
        const double half = c.angle / 2 * std::numbers::pi / 180;
        const auto x = float(std::cos(half)), z = float(-std::sin(half));
        ac::Object o = make_object(ac::ObjectKind::poly, 0);
        o.vertices = {{0, 0, 0}, {0, 1, 0}, {-x, 0, z}, {-x, 1, z}, {x, 0, z}, {x, 1, z}};
        add_polygon(o, {2, 0, 1, 3}, ac::kSurfaceSmooth);
        add_polygon(o, {0, 4, 5, 1}, ac::kSurfaceSmooth);
        o.has_crease = c.has_crease;
        o.crease = c.crease;
        const HostScene host = convert(world_with({o}));
        const HostObject &h = *host.objects[1];
        ASSERT_EQ(h.corners.size(), 12u);
        for (size_t s = 0; s < 4; ++s) {
            for (size_t k = 0; k < 3; ++k) {
                const HostCorner &corner = h.corners[3 * s + k];
                const bool on_ridge = corner.x == 0;
                // Corners off the ridge belong to a single face, so they must keep that face's
                // normal even where the crease allows averaging.
                expect_near(normal(corner),
                            on_ridge && c.averaged ? Vec3d{0, 0, 1} : triangle_normal(h, s));
            }
        }
    }
}

TEST(SceneFromAc, FaceThroughAVertexTwiceCountsOnceThere) {
    // A flat triangle facing +z and a pinched polygon (two triangles meeting at vertex 0) in a
    // plane tilted 30 degrees, smoothed together at vertex 0.
    const float c = float(std::cos(std::numbers::pi / 6)),
                s = float(std::sin(std::numbers::pi / 6));
    ac::Object o = make_object(ac::ObjectKind::poly, 0);
    // Vertex 6 repeats the position of vertex 1 under its own index, so that the two surfaces
    // share vertex 0 and no other.
    o.vertices = {{0, 0, 0}, {1, 0, 0}, {0, c, s}, {-1, 0, 0}, {0, -c, -s}, {0, -1, 0}, {1, 0, 0}};
    add_polygon(o, {0, 5, 6}, ac::kSurfaceSmooth);
    // Vertex 0 appears twice in this one surface, and that is the situation under test.
    add_polygon(o, {0, 1, 2, 0, 3, 4}, ac::kSurfaceSmooth);
    o.has_crease = true;
    o.crease = 180;
    const HostScene host = convert(world_with({o}));
    const Vec3d tilted{0, -s, c};
    // The flat and the tilted normal each weigh once, which puts the result 15 degrees from +z.
    // Counting the pinched face twice would give (0, -1, 2.73) before scaling, about 20 degrees
    // off.
    expect_near(normal(host.objects[1]->corners[0]), unit_or_zero(Vec3d{0, 0, 1} + tilted));
}

TEST(SceneFromAc, DegenerateFacesGiveNoNaN) {
    ac::Object o = make_object(ac::ObjectKind::poly, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The last vertex is finite, but the square of 1e30 does not fit in a float, so a length
    // worked out in single precision would overflow.
    o.vertices = {{0, 0, 0},   {1, 0, 0},   {2, 0, 0},    {1, 1, 0},
                  {nan, 0, 0}, {inf, 1, 0}, {0, 1e30f, 0}};
    add_polygon(o, {0, 1, 2}, ac::kSurfaceSmooth);     // collinear
    add_polygon(o, {0, 0, 0, 0}, ac::kSurfaceSmooth);  // one point
    add_polygon(o, {0, 1, 3}, ac::kSurfaceSmooth);     // fine, shares 0 and 1
    add_polygon(o, {0, 4, 3}, ac::kSurfaceSmooth);     // NaN corner
    add_polygon(o, {1, 5, 3, 4}, 0);                   // infinite and NaN corners
    add_polygon(o, {0, 1, 6}, ac::kSurfaceSmooth);     // huge but fine
    // A sheet made of one triangle both ways round: smoothing across 180 degrees cancels out.
    ac::Object sheet = make_object(ac::ObjectKind::poly, 0);
    sheet.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    add_polygon(sheet, {0, 1, 2}, ac::kSurfaceSmooth);
    add_polygon(sheet, {0, 2, 1}, ac::kSurfaceSmooth);
    sheet.has_crease = true;
    sheet.crease = 180;
    const HostScene host = convert(world_with({o, sheet}));
    const HostObject &h = *host.objects[1];
    // Triangles per surface, in order: 1, 2, 1, 1, 2 and 1. Broken faces are not dropped, and the
    // corner ranges checked below depend on that.
    ASSERT_EQ(h.surface_sizes.size(), 8u);
    for (const HostCorner &c : h.corners) {
        ASSERT_TRUE(std::isfinite(c.nx) && std::isfinite(c.ny) && std::isfinite(c.nz));
    }
    // Degenerate faces carry the zero normal; the good face keeps its own.
    for (size_t k = 0; k < 9; ++k) expect_near(normal(h.corners[k]), {0, 0, 0});
    // Corners 9 to 11 are those of the good triangle {0, 1, 3}. It shares vertices with faces that
    // have a zero or unusable normal, and these must not bend its own.
    for (size_t k = 9; k < 12; ++k) expect_near(normal(h.corners[k]), {0, 0, 1});
    // Where the average cancels, each face keeps its own normal.
    const HostObject &two_sided = *host.objects[2];
    ASSERT_EQ(two_sided.corners.size(), 6u);
    for (size_t k = 0; k < 3; ++k) expect_near(normal(two_sided.corners[k]), {0, 0, 1});
    for (size_t k = 3; k < 6; ++k) expect_near(normal(two_sided.corners[k]), {0, 0, -1});
}

TEST(SceneFromAc, VertexSharedByManyFacesStaysBounded) {
    // A cone fan: every face has its own normal and all share the apex.
    constexpr uint32_t kFaces = 100000;
    ac::Object o = make_object(ac::ObjectKind::poly, 0);
    o.vertices.push_back({0, 0, 1});
    for (uint32_t i = 0; i < kFaces; ++i) {
        const double a = 2 * std::numbers::pi * i / kFaces;
        o.vertices.push_back({float(std::cos(a)), float(std::sin(a)), 0});
    }
    for (uint32_t i = 0; i < kFaces; ++i) {
        // The modulo closes the ring: the last face joins vertex 100000 back to vertex 1.
        add_polygon(o, {0, 1 + i, 1 + (i + 1) % kFaces}, ac::kSurfaceSmooth);
    }
    const HostScene host = convert(world_with({o}));
    const HostObject &h = *host.objects[1];
    ASSERT_EQ(h.surface_sizes.size(), size_t(kFaces));
    // Past the group limit the apex gets the plain average: straight up.
    expect_near(normal(h.corners[0]), {0, 0, 1}, 1e-4);
    // Covers the rim corners as well as the apex: the averages must be scaled back to length 1 on
    // either path.
    for (const HostCorner &c : h.corners) {
        ASSERT_NEAR(std::hypot(c.nx, c.ny, c.nz), 1, 1e-5);
    }
}

TEST(SceneFromAc, NestedTransformsMovePointsAndTurnNormals) {
    // Group: a quarter turn about z (x -> y), moved by (10, 0, 0). Poly inside: a quarter turn
    // about x (y -> z), moved by (0, 1, 0) in the group's frame.
    ac::Object group = make_object(ac::ObjectKind::group, 0);
    // Stored row by row and applied to column vectors: the first column (0, 1, 0) is where x goes.
    // Read in the other order, the matrix would turn x to -y.
    const float about_z[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    std::copy_n(about_z, 9, group.rot);
    group.loc[0] = 10;
    ac::Object poly = make_object(ac::ObjectKind::poly, 1);
    const float about_x[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    std::copy_n(about_x, 9, poly.rot);
    poly.loc[1] = 1;
    poly.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    add_polygon(poly, {0, 1, 2});
    const HostScene host = convert(world_with({group, poly}));
    const HostObject &h = *host.objects[2];
    ASSERT_EQ(h.corners.size(), 3u);
    // p -> group(about_x p + (0,1,0)) = about_z(...) + (10,0,0).
    expect_near(position(h.corners[0]), {9, 0, 0});
    // Vertex (1,0,0) is left unchanged by the turn about x and moves to (1,1,0). The group turns
    // that to (-1,1,0) and shifts it to (9,1,0). Swapping the rotation and the shift, or the two
    // objects, gives another point.
    expect_near(position(h.corners[1]), {9, 1, 0});
    expect_near(position(h.corners[2]), {9, 0, 1});
    // The face normal +z turns to -y, then to +x.
    for (const HostCorner &c : h.corners) expect_near(normal(c), {1, 0, 0});
    EXPECT_EQ(host.objects[1]->children, std::vector<HostObject *>{host.objects[2].get()});
}

TEST(SceneFromAc, CentresComeFromOwnVerticesElseSubtreeElseOrigin) {
    ac::Scene scene;
    scene.objects.push_back(make_object(ac::ObjectKind::world));
    ac::Object group = make_object(ac::ObjectKind::group, 0);  // no vertices, two children
    group.loc[2] = 100;
    scene.objects.push_back(group);
    ac::Object a = make_object(ac::ObjectKind::poly, 1);
    // The box spans 0 to 1 in x and 0 to 4 in y, with centre (0.5, 2). The mean would be (0.6,
    // 0.8), pulled by the repeated vertex.
    a.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 4, 0}};  // box centre != mean
    scene.objects.push_back(a);
    ac::Object b = make_object(ac::ObjectKind::poly, 1);
    b.loc[0] = 10;
    b.vertices = {{-1, -1, -1}, {1, 1, 1}};
    scene.objects.push_back(b);
    ac::Object empty = make_object(ac::ObjectKind::group, 0);
    empty.loc[0] = 3;
    scene.objects.push_back(empty);
    ac::Object empty_child = make_object(ac::ObjectKind::light, 4);  // origin through its parent
    empty_child.loc[1] = 2;
    scene.objects.push_back(empty_child);
    const HostScene host = convert(scene);
    auto centre = [&](size_t i) {
        const HostPoint3 &c = host.objects[i]->centre;
        return Vec3d{c.x, c.y, c.z};
    };
    expect_near(centre(2), {0.5, 2, 100});
    expect_near(centre(3), {10, 0, 100});
    // The children's boxes together span x 0 to 11, y -1 to 4 and z 99 to 101. Averaging their two
    // centres would give 5.25 and 1 in x and y instead.
    expect_near(centre(1), {5.5, 1.5, 100});  // both children's box
    // The empty group and its light must not add their origins to the world's box, or it would
    // reach down to z = 0 and the centre would drop to about 50.
    expect_near(centre(0), {5.5, 1.5, 100});
    expect_near(centre(4), {3, 0, 0});
    expect_near(centre(5), {3, 2, 0});
    // Counts the object's own vertices as listed, repeated positions included. The group above it
    // has none and reports 0 although its children have some.
    EXPECT_EQ(host.objects[2]->num_vertices, 5);
    EXPECT_EQ(host.objects[1]->num_vertices, 0);
}

TEST(SceneFromAc, TreeTypesNamesTexturesAndPalette) {
    ac::Scene scene;
    // The colour components all differ between ambient, emissive and specular, so that two fields
    // swapped in the conversion cannot go unnoticed.
    scene.materials.push_back(
        {"red", {1, 0, 0}, {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}, 32, 0.25f});
    scene.materials.push_back({"", {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0});
    scene.objects.push_back(make_object(ac::ObjectKind::world));
    const char *textures[] = {"b.png", "a.png", nullptr, "b.png", "c.png"};
    for (const char *t : textures) {
        ac::Object o = make_object(ac::ObjectKind::poly, 0);
        if (t) {
            o.has_texture = true;
            o.texture = t;
        }
        scene.objects.push_back(o);
    }
    ac::Object named = make_object(ac::ObjectKind::group, 0);
    named.has_name = true;
    named.name = "arm";
    scene.objects.push_back(named);
    scene.objects.push_back(make_object(ac::ObjectKind::light, 6));

    const HostScene host = convert(scene);
    ASSERT_EQ(host.objects.size(), 8u);
    // Each name is kept once, in order of first use. The second b.png therefore shares index 0,
    // and the object without a texture gets -1.
    EXPECT_EQ(host.textures, (std::vector<std::string>{"b.png", "a.png", "c.png"}));
    const int texture_index[] = {0, 1, -1, 0, 2};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(host.objects[1 + i]->texture_index, texture_index[i]);
    // In object order: world is 1, the five polys 0, the group 2 and the light 3. The plugin side
    // sees these numbers and not the enum, so they must not follow a reordering of ObjectKind.
    const int types[] = {1, 0, 0, 0, 0, 0, 2, 3};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(host.objects[i]->type, types[i]) << i;
    EXPECT_TRUE(host.objects[6]->has_name);
    EXPECT_EQ(host.objects[6]->name, "arm");
    EXPECT_FALSE(host.objects[7]->has_name);
    ASSERT_EQ(host.objects[0]->children.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(host.objects[0]->children[i], host.objects[1 + i].get());
    EXPECT_EQ(host.objects[6]->children, std::vector<HostObject *>{host.objects[7].get()});

    ASSERT_EQ(host.palette.size(), 2u);
    const HostMaterial &m = host.palette[0];
    EXPECT_EQ(std::vector<float>(m.diffuse, m.diffuse + 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(std::vector<float>(m.ambient, m.ambient + 3), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(std::vector<float>(m.emissive, m.emissive + 3),
              (std::vector<float>{0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(std::vector<float>(m.specular, m.specular + 3),
              (std::vector<float>{0.7f, 0.8f, 0.9f}));
    EXPECT_EQ(m.shininess, 32);
    EXPECT_EQ(m.transparency, 0.25f);
    EXPECT_EQ(host.palette[1].diffuse[1], 1);
}

TEST(SceneFromAc, SurfacesGiveTrianglesWithMaterialsAndUvAsWritten) {
    ac::Object o = make_object(ac::ObjectKind::poly, 0);
    o.texrep[0] = o.texrep[1] = 4;  // not applied
    o.texoff[0] = 0.5f;
    // A concave pentagon standing in the xz plane, so that it must be projected to be clipped.
    o.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {2, 0, 1}, {0, 0, 4}, {9, 9, 9}};
    add_polygon(o, {0, 1, 2, 3, 4}, 0, 3);
    add_polygon(o, {0, 1, 5}, 1, 1);     // closed line
    add_polygon(o, {0, 1, 5, 2}, 2, 1);  // line
    add_polygon(o, {0, 1}, 0, 1);        // too short
    // The material is stored in 16 bits, so 70000 must end as 65535 rather than wrap to 4464. A
    // two-sided surface still gives one triangle.
    add_polygon(o, {0, 5, 1}, ac::kSurfaceTwoSided, 70000);
    // Written by hand because add_polygon cannot produce it: the first reference is far beyond the
    // end of refs.
    o.surfaces.push_back({0, 2, 1000, 3, 0});  // references past the end
    add_polygon(o, {0, 7, 1}, 0, 2);           // vertex past the end
    std::vector<std::string> notes;
    const HostScene host = convert(world_with({o}), &notes);
    const HostObject &h = *host.objects[1];
    // Three triangles come from the pentagon and one from the two-sided surface. The lines, the
    // short surface and the two with bad references leave nothing behind.
    EXPECT_EQ(h.surface_materials, (std::vector<uint16_t>{3, 3, 3, 65535}));
    EXPECT_EQ(h.surface_sizes, (std::vector<uint16_t>{3, 3, 3, 3}));
    EXPECT_EQ(h.surface_starts, (std::vector<uint32_t>{0, 3, 6, 9}));
    EXPECT_EQ(notes.size(), 2u);  // the skipped surfaces, and the saturated material
    double area = 0;
    for (size_t s = 0; s < 3; ++s) {
        const HostCorner *c = &h.corners[3 * s];
        const Vec3d n = cross(position(c[1]) - position(c[0]), position(c[2]) - position(c[0]));
        EXPECT_LT(n.y, 0) << "winding of surface " << s;  // the pentagon faces -y
        // These areas are unsigned, so overlap shows. The pentagon covers 10, while a plain fan
        // from corner 0 would add up to 8 + 2 + 4 = 14.
        area += std::hypot(n.x, n.y, n.z) / 2;
    }
    EXPECT_NEAR(area, 10, 1e-6);
    for (const HostCorner &c : h.corners) {
        // Finds the source vertex by x and z alone, which works because no two vertices here share
        // both. The index then gives the u that add_polygon wrote, which must come through without
        // the repeat and offset set above.
        size_t v = 0;
        while (v < o.vertices.size() && !(o.vertices[v].x == c.x && o.vertices[v].z == c.z)) ++v;
        ASSERT_LT(v, o.vertices.size());
        EXPECT_EQ(c.u, 0.25f * float(v));
        EXPECT_EQ(c.v, 0.5f);
    }
}

TEST(SceneFromAc, ParentLinkNotPointingBackHangsUnderTheTop) {
    ac::Scene scene;
    scene.objects.push_back(make_object(ac::ObjectKind::world));
    scene.objects.push_back(make_object(ac::ObjectKind::group, 0));
    scene.objects.push_back(make_object(ac::ObjectKind::poly, 2));  // itself
    scene.objects.push_back(make_object(ac::ObjectKind::poly, -1));
    std::vector<std::string> notes;
    // Called directly and not through convert, which would add the missing child links. Object 1
    // names the world as its parent but is not listed there, object 2 names itself, and object 3
    // has no parent. All three must end up under object 0 in index order, so that none is lost and
    // no cycle forms.
    const HostScene host = scene_from_ac(scene, &notes);
    EXPECT_EQ(host.objects[0]->children,
              (std::vector<HostObject *>{host.objects[1].get(), host.objects[2].get(),
                                         host.objects[3].get()}));
    EXPECT_EQ(notes.size(), 2u);
}

}  // namespace
