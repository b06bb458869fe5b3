/*
 * Builds random scenes in memory for the save benchmarks. Both builders start from a shared base
 * of four materials and one texture, add a world object, then hang objects under it and append
 * random triangles to their corner and surface arrays. Fixed seeds make repeated calls in one
 * build return the same scene, so timings compare like with like. The caller owns the scene
 * returned.
 */
#include "bench/bench_scenes.h"

#include <random>
#include <string>

namespace {

// Appends to the object's parallel surface arrays, so entry t of starts, sizes and materials must
// describe the same triangle.
void add_random_triangles(HostObject &object, int count, std::mt19937 &random) {
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f), unit(0.0f, 1.0f);
    object.corners.reserve(object.corners.size() + 3 * static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) {
        // Taken before the corners are pushed, so it is the index of the triangle's first corner:
        // 0, 3, 6 and so on in an empty object.
        object.surface_starts.push_back(static_cast<uint32_t>(object.corners.size()));
        object.surface_sizes.push_back(3);
        // Stays within the four palette entries that make_scene adds.
        object.surface_materials.push_back(static_cast<uint16_t>(t % 4));
        for (int c = 0; c < 3; ++c) {
            object.corners.push_back(HostCorner{coordinate(random), coordinate(random),
                                                coordinate(random), unit(random), unit(random),
                                                unit(random), unit(random), unit(random)});
        }
    }
}

std::unique_ptr<HostScene> make_scene() {
    auto scene = std::make_unique<HostScene>();
    for (int i = 0; i < 4; ++i) {
        const float f = 0.2f * static_cast<float>(i + 1);
        scene->palette.push_back(HostMaterial{
            {f, f, f}, {0.2f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, 10.0f * f, 0.1f * f});
    }
    scene->textures.push_back("texture.png");
    return scene;
}

}  // namespace

std::unique_ptr<HostScene> make_single_mesh_scene(int triangle_count) {
    auto scene = make_scene();
    std::mt19937 random(1);
    HostObject *world = add_object(*scene, nullptr, 1, "world");
    HostObject *mesh = add_object(*scene, world, 0, "mesh", {1, 2, 3}, 3 * triangle_count);
    // Index 0 is the one texture that make_scene adds.
    mesh->texture_index = 0;
    add_random_triangles(*mesh, triangle_count, random);
    return scene;
}

std::unique_ptr<HostScene> make_many_objects_scene(int object_count) {
    auto scene = make_scene();
    std::mt19937 random(2);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    HostObject *world = add_object(*scene, nullptr, 1, "world");
    std::vector<HostObject *> fans{world};
    HostObject *chain = world;
    // Objects 0 to 63 form the first chain, which hangs from the world because fans holds nothing
    // else yet; object 64 then starts a chain under the world or object 0.
    for (int i = 0; i < object_count; ++i) {
        // Every 64 objects, start a new chain from a random earlier fan.
        HostObject *parent = i % 64 == 0 ? fans[random() % fans.size()] : chain;
        // The capture makes no bone for host type 2 (kind 2), and a bone without a mesh for a
        // NULL_ name (kind 3).
        const int kind = static_cast<int>(random() % 4);
        const std::string name = (kind == 3 ? "NULL_joint" : "part") + std::to_string(i);
        HostObject *object =
            add_object(*scene, parent, kind == 2 ? 2 : 0, name.c_str(),
                       {coordinate(random), coordinate(random), coordinate(random)}, 3);
        add_random_triangles(*object, 1, random);
        chain = object;
        if (i % 64 == 0) fans.push_back(object);
    }
    return scene;
}
