// Every example, saved and read back: the MilkShape reader sees the meshes, corners, materials
// and skeleton that the host served.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "export/save.h"
#include "headless/ac/ac_reader.h"
#include "headless/host/scene_from_ac.h"
#include "headless/milkshape/milkshape_reader.h"
#include "headless/milkshape/skeleton.h"
#include "tests/support/plugin/plugin_fixture.h"

namespace {

// Runs each example model through the whole chain: the .ac text is parsed, turned into a host
// scene, exported with the fixture's save() and parsed again as a MilkShape model. The test then
// works out from the host scene which objects should have become bones and meshes, and compares
// both sides index by index. Counts are asserted before the loops that depend on them, so a
// mismatch ends the test instead of indexing out of range.
class RoundTripTest : public PluginTest {};

TEST_F(RoundTripTest, ExamplesReadBackAsTheHostServedThem) {
    for (const char *name : {"figure", "star", "crate"}) {
        SCOPED_TRACE(name);
        const std::string text = read_file(std::filesystem::path(KORVANI_SOURCE_DIR) / "examples" /
                                           (std::string(name) + ".ac"));
        ac::ReadResult read = ac::read_ac(text);
        ASSERT_TRUE(read.ok) << read.error.text;
        scene = scene_from_ac(read.scene);
        const milkshape::ReadResult back = milkshape::read_milkshape(save());
        ASSERT_TRUE(back.ok) << back.error.line << ": " << back.error.text;
        const milkshape::Model &model = back.model;

        // Bones: one per poly object, in pre-order, each at its centre relative to its parent.
        std::vector<const HostObject *> bones, meshes;
        for (const auto &object : scene.objects) {
            if (object->type != 0) continue;
            bones.push_back(object.get());
            // With a start position of 0, rfind can match only at the front of the name, which
            // makes it a prefix test.
            if (object->name.rfind("NULL_", 0) != 0 && object->num_vertices > 0)
                meshes.push_back(object.get());
        }
        ASSERT_EQ(model.bones.size(), bones.size());
        const auto positions = milkshape::bone_world_positions(model);
        for (size_t b = 0; b < bones.size(); ++b) {
            EXPECT_EQ(model.bones[b].name, bones[b]->name + "_" + std::to_string(b));
            // Bone 0 must be the one root, so an example with a second top-level poly object would
            // fail here.
            EXPECT_EQ(model.bones[b].parent < 0, b == 0);
            // Positions are rounded relative to the parent and the errors add up down the chain,
            // hence a wider tolerance than the 5e-7 for single values.
            EXPECT_NEAR(positions[b][0], bones[b]->centre.x, 1e-5);
            EXPECT_NEAR(positions[b][1], bones[b]->centre.y, 1e-5);
            EXPECT_NEAR(positions[b][2], bones[b]->centre.z, 1e-5);
        }

        // Meshes: every triangle's corners as served, bound to the object's own bone.
        ASSERT_EQ(model.meshes.size(), meshes.size());
        ASSERT_EQ(model.materials.size(), meshes.size());
        for (size_t m = 0; m < meshes.size(); ++m) {
            const milkshape::Mesh &mesh = model.meshes[m];
            const HostObject &object = *meshes[m];
            EXPECT_EQ(mesh.material, static_cast<int>(m));
            ASSERT_EQ(mesh.vertices.size(), object.corners.size());
            ASSERT_EQ(mesh.triangles.size(), object.surface_sizes.size());
            // Searches by address, so objects with equal names are not confused. Each mesh object
            // was also added to bones, so the search succeeds.
            const int bone =
                static_cast<int>(std::find(bones.begin(), bones.end(), &object) - bones.begin());
            for (size_t c = 0; c < mesh.vertices.size(); ++c) {
                const milkshape::Vertex &v = mesh.vertices[c];
                const HostCorner &h = object.corners[c];
                EXPECT_EQ(v.bone, bone);
                // Half a unit of the sixth decimal, the most that rounding to six places changes a
                // value.
                EXPECT_NEAR(v.x, h.x, 5e-7);
                EXPECT_NEAR(v.y, h.y, 5e-7);
                EXPECT_NEAR(v.z, h.z, 5e-7);
                EXPECT_NEAR(v.u, h.u, 5e-7);
                EXPECT_NEAR(v.v, 1.0 - h.v, 5e-7);
                EXPECT_NEAR(mesh.normals[c][2], h.nz, 5e-7);
            }
            // The last surface decides the material. The empty test must come first, because
            // back() on an empty vector is undefined.
            const HostMaterial &served =
                object.surface_materials.empty() ||
                        object.surface_materials.back() >= scene.palette.size()
                    ? scene.default_material
                    : scene.palette[object.surface_materials.back()];
            EXPECT_NEAR(model.materials[m].diffuse[0], served.diffuse[0], 5e-7);
            EXPECT_NEAR(model.materials[m].shininess, served.shininess, 5e-7);
        }
        expect_host_lists_returned();
    }
}

}  // namespace
