// The hierarchy capture: which bones are made, in what order, and which bone each hangs from.
#include "capture/capture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "tests/support/plugin/failing_allocation.h"
#include "tests/support/plugin/plugin_fixture.h"

namespace {

struct Bone {
    std::string name;
    int id;
    int parent_id;
    bool operator==(const Bone &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Bone &b) {
    return out << "{" << b.name << " " << b.id << " " << b.parent_id << "}";
}

class CaptureTest : public PluginTest {
protected:
    std::vector<Bone> capture(HostObject *top) {
        CaptureState state = {};
        int32_t bones_before = 0;
        EXPECT_TRUE(collect_object(top, &state, -1, -1, &bones_before));
        EXPECT_EQ(bones_before, state.bone_count);
        std::vector<Bone> bones;
        for (BoneRecord *b = state.first_bone; b; b = b->next)
            bones.push_back({b->name, b->id, b->parent_id});
        EXPECT_EQ(static_cast<int>(bones.size()), state.bone_count);
        release_capture(&state);

        // The linked capture makes the same bones, each pointing at the bone its id names.
        EXPECT_EQ(capture_tree(top, &state), kCaptureComplete);
        std::vector<Bone> linked;
        for (BoneRecord *b = state.first_bone; b; b = b->next) {
            linked.push_back({b->name, b->id, b->parent_id});
            expect_linked(state, *b);
        }
        EXPECT_EQ(linked, bones);
        release_capture(&state);
        return bones;
    }

    static void expect_linked(const CaptureState &state, const BoneRecord &bone) {
        const BoneRecord *parent = state.first_bone;
        for (int32_t i = 0; parent && i < bone.parent_id; ++i) parent = parent->next;
        EXPECT_EQ(bone.parent, bone.parent_id < 0 ? nullptr : parent) << bone.name;
    }

    // Builds a tree from a compact text: a name in upper case is a bone (type 0), in lower case a
    // group; parentheses hold children. "r(A(B)D)" is group r holding A (which holds B), then D.
    HostObject *tree(const std::string &text) {
        std::vector<HostObject *> parents{nullptr};
        HostObject *top = nullptr, *last = nullptr;
        for (char c : text) {
            if (c == '(') {
                parents.push_back(last);
            } else if (c == ')') {
                parents.pop_back();
            } else {
                const char name[2] = {c, 0};
                last = add_object(scene, parents.back(), std::isupper(c) ? 0 : 2, name);
                if (!top) top = last;
            }
        }
        return top;
    }
};

TEST_F(CaptureTest, ParentRule) {
    struct Case {
        const char *tree;
        std::vector<Bone> bones;
    };
    const Case cases[] = {
        {"r(ABD)", {{"A", 0, -1}, {"B", 1, 0}, {"D", 2, 0}}},
        {"r(A(B)D)", {{"A", 0, -1}, {"B", 1, 0}, {"D", 2, 0}}},
        {"A(g(BD))", {{"A", 0, -1}, {"B", 1, 0}, {"D", 2, 1}}},
        {"r(g(h(AB)D))", {{"A", 0, -1}, {"B", 1, 0}, {"D", 2, 0}}},
        {"A(B)", {{"A", 0, -1}, {"B", 1, 0}}},
        {"r(Ag(BD))", {{"A", 0, -1}, {"B", 1, 0}, {"D", 2, 1}}},
        {"A(g(h(BE)D))", {{"A", 0, -1}, {"B", 1, 0}, {"E", 2, 1}, {"D", 3, 1}}},
        {"r(gh(i))", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tree);
        scene = HostScene{};
        EXPECT_EQ(capture(tree(c.tree)), c.bones);
    }
}

// The rule stated without the walk: an object's standing bone is its own bone, or else the first
// bone made in its subtree. A bone hangs from the standing bone of its nearest ancestor whose
// standing bone was made before it, and is a root when there is none.
struct ModelNode {
    int parent;
    bool bone;
};

std::vector<int> expected_parents(const std::vector<ModelNode> &nodes) {
    // Nodes are in pre-order, so bone ids follow node order and a subtree is a contiguous range.
    const int n = static_cast<int>(nodes.size());
    std::vector<int> id(n, -1), subtree_end(n), standing(n, -1);
    int bones = 0;
    for (int i = 0; i < n; ++i)
        if (nodes[i].bone) id[i] = bones++;
    for (int i = n - 1; i >= 0; --i) {
        subtree_end[i] = i + 1;
        for (int j = i + 1; j < n && nodes[j].parent >= i; ++j) subtree_end[i] = j + 1;
        for (int j = i; j < subtree_end[i] && standing[i] < 0; ++j)
            if (nodes[j].bone) standing[i] = id[j];
    }
    std::vector<int> parents;
    for (int i = 0; i < n; ++i) {
        if (!nodes[i].bone) continue;
        int parent = -1;
        for (int a = nodes[i].parent; a >= 0 && parent < 0; a = nodes[a].parent)
            if (standing[a] >= 0 && standing[a] < id[i]) parent = standing[a];
        parents.push_back(parent);
    }
    return parents;
}

TEST_F(CaptureTest, RandomTreesFollowTheStandingBoneRule) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 3000; ++round) {
        scene = HostScene{};
        const int size = 1 + static_cast<int>(random() % 40);
        std::vector<ModelNode> nodes;
        std::vector<HostObject *> objects;
        // Each new node is a child of some node on the path to the last one, which keeps the
        // node list in pre-order.
        std::vector<int> path;
        for (int i = 0; i < size; ++i) {
            int parent = -1;
            if (i > 0) {
                path.resize(1 + random() % path.size());
                parent = path.back();
            }
            const bool bone = random() % 3 != 0;
            nodes.push_back({parent, bone});
            objects.push_back(add_object(scene, parent >= 0 ? objects[parent] : nullptr,
                                         bone ? 0 : 2, std::to_string(i).c_str()));
            path.push_back(i);
        }
        const std::vector<int> expected = expected_parents(nodes);
        const std::vector<Bone> bones = capture(objects[0]);
        ASSERT_EQ(bones.size(), expected.size());
        for (size_t b = 0; b < bones.size(); ++b) {
            ASSERT_EQ(bones[b].id, static_cast<int>(b));
            ASSERT_EQ(bones[b].parent_id, expected[b]) << "round " << round << " bone " << b;
            ASSERT_TRUE(b == 0 ? bones[b].parent_id == -1 : bones[b].parent_id < bones[b].id);
        }
    }
}

TEST_F(CaptureTest, DeepTreeDoesNotExhaustTheStack) {
    HostObject *top = add_object(scene, nullptr, 2, "top");
    HostObject *parent = top;
    for (int i = 0; i < 200000; ++i) parent = add_object(scene, parent, i % 2 ? 2 : 0, "x");
    CaptureState state = {};
    int32_t bones_before = 0;
    ASSERT_TRUE(collect_object(top, &state, -1, -1, &bones_before));
    EXPECT_EQ(state.bone_count, 100000);
    int32_t expected_parent = -1;
    for (BoneRecord *b = state.first_bone; b; b = b->next) {
        ASSERT_EQ(b->parent_id, expected_parent);
        expected_parent = b->id;
    }
    release_capture(&state);
}

// Storage failing at each request in turn: the capture either gives everything back (no room to
// link) or keeps a linked prefix of the tree, and never leaks.
TEST_F(CaptureTest, LinkedCaptureWhenStorageFails) {
    HostObject *top = tree("r(A(g(BC))Dh(E))");
    for (const auto &object : scene.objects) {
        if (object->type != 0) continue;
        object->num_vertices = 3;
        add_surface(*object, 0, {corner(1, 2, 3), corner(4, 5, 6), corner(7, 8, 9)});
    }
    reset_allocation_probe();
    CaptureState state = {};
    ASSERT_EQ(capture_tree(top, &state), kCaptureComplete);
    const int32_t full_bones = state.bone_count;
    release_capture(&state);
    const long requests = allocation_probe().requests;

    for (long fail_at = 0; fail_at < requests; ++fail_at) {
        SCOPED_TRACE("request " + std::to_string(fail_at) + " fails");
        reset_allocation_probe(fail_at);
        const CaptureOutcome outcome = capture_tree(top, &state);
        if (outcome == kCaptureNoMemory) {
            EXPECT_EQ(state.first_bone, nullptr);
            EXPECT_EQ(state.first_mesh, nullptr);
            EXPECT_EQ(state.bone_count, 0);
        } else {
            EXPECT_EQ(outcome, kCapturePartial);
            EXPECT_LE(state.bone_count, full_bones);
            for (BoneRecord *b = state.first_bone; b; b = b->next) expect_linked(state, *b);
        }
        release_capture(&state);
        EXPECT_EQ(allocation_probe().live_blocks, 0);
    }
    reset_allocation_probe();
}

}  // namespace
