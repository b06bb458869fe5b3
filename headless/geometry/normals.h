// Corner normals of an object's polygons. A flat face's corners get its face normal. A smooth
// face's corner at vertex v gets the normalized sum of the unit normals of the object's smooth
// faces that use v and lie within the crease angle of this face (angle between normals <=
// crease); a face that passes through v twice counts once there.
//
// Degenerate faces (zero area, or NaN / infinite corners) have the normal (0,0,0): their corners
// get it and they add nothing to their neighbours. A smooth corner whose sum cancels out falls
// back to its face normal. No normal is ever NaN.
//
// Work stays linear per vertex: the faces around a vertex are merged into groups of equal normals,
// and a vertex with more than kMaxDistinctNormalsPerVertex groups gives all its smooth corners the
// average of all its smooth faces, crease angle not applied.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "headless/geometry/transform.h"

// The crease angle, in degrees, of objects that do not give one.
inline constexpr double kDefaultCreaseDegrees = 61.0;
inline constexpr uint32_t kMaxDistinctNormalsPerVertex = 32;

// An object's polygons, stored flat: face f's corners are vertex_ids[starts[f] .. starts[f+1]).
struct PolygonFaces {
    std::span<const uint32_t> vertex_ids;  // each below the object's vertex count
    std::span<const uint32_t> starts;      // face count + 1 entries
    std::span<const Vec3d> normals;        // unit face normals, (0,0,0) for degenerate faces
    std::span<const uint8_t> smooth;       // nonzero for smooth faces
};

// cos(crease) for crease in degrees, clamped to [0, 180]; NaN gives the default.
double crease_cosine(double crease_degrees);

// Keeps its scratch space between objects.
class CornerNormals {
public:
    // Sets corner_normals to one normal per entry of faces.vertex_ids.
    void compute(const PolygonFaces &faces, uint32_t vertex_count, double crease_degrees,
                 std::vector<Vec3d> &corner_normals);

private:
    struct Group {
        uint32_t face;   // a face with this group's normal
        uint32_t count;  // faces with it
    };
    std::vector<uint32_t> offsets_;    // per vertex, into groups_
    std::vector<uint32_t> cursor_;     // fill position per vertex, then its group count
    std::vector<uint32_t> last_face_;  // per vertex: the last face counted there
    std::vector<Group> groups_;
    std::vector<Vec3d> average_;  // per vertex past the group limit: its plain average
};
