// Saves that go wrong: outputs that cannot be opened or written, storage that runs out at any
// point, and surfaces that are not triangles. None may crash, leak, keep a host list or say
// "Done." for a file that is not complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>

#include "export/save.h"
#include "tests/support/milkshape_structure.h"
#include "tests/support/plugin/plugin_fixture.h"
#include "tests/support/skip_outside_ci.h"

namespace {

// The file's structure read back (every count line followed by that many blocks of the right
// shape, nothing after the last bone), a failure of the test where it does not hold; and the mesh
// and bone counts.
struct Structure {
    int meshes = -1, bones = -1;
};

Structure check_structure(const std::string &file) {
    const MilkshapeStructure read = read_milkshape_structure(file);
    EXPECT_EQ(read.fault, "");
    return {static_cast<int>(read.mesh_corners.size()), read.bones};
}

class SaveFaultsTest : public PluginTest {
protected:
    // A world with three meshed bones, a marker and a group in between.
    void build_scene() {
        scene.palette.push_back(fallback_material());
        HostObject *world = add_object(scene, nullptr, 1, "world");
        HostObject *hip = add_object(scene, world, 0, "Hip", {0, 1, 0}, 3);
        add_surface(*hip, 0, {corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)});
        HostObject *group = add_object(scene, hip, 2, "legs");
        for (const char *name : {"LegL", "LegR"}) {
            HostObject *leg = add_object(scene, group, 0, name, {1, 0, 0}, 6);
            add_surface(*leg, 0, {corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)});
            add_surface(*leg, 0, {corner(0, 0, 1), corner(1, 0, 1), corner(0, 1, 1)});
            add_object(scene, leg, 0, "NULL_Foot", {1, -1, 0});
        }
    }
};

TEST_F(SaveFaultsTest, OutputThatCannotBeOpened) {
    build_scene();
    for (const std::filesystem::path &path : {folder / "missing" / "out.txt", folder}) {
        SCOPED_TRACE(path.string());
        std::string name = path.string();
        milkshape_save(0, name.data(), scene.objects[0].get());
        EXPECT_EQ(last_message(), kMessageCannotOpen);
        expect_host_lists_returned();
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(SaveFaultsTest, FullDevice) {
    if (!std::filesystem::exists("/dev/full")) SKIP_OUTSIDE_CI("no /dev/full here");
    build_scene();
    char name[] = "/dev/full";
    milkshape_save(1, name, scene.objects[0].get());
    EXPECT_EQ(scene.log.messages, std::vector<std::string>{kMessageWriteFailed});
    expect_host_lists_returned();
}

// A write that fails part way, here at a file size limit, keeps the existing file and leaves no
// temporary file; the host finds the reason in errno.
TEST_F(SaveFaultsTest, WriteFailingPartWayKeepsTheExistingFile) {
    build_scene();
    const std::string complete = save();
    ASSERT_GT(complete.size(), 1024u);
    write_file(output, "previous contents");
    scene.log = HostLog{};

    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const rlimit small = {1024, before.rlim_max};
    void (*const previous_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string file = save();
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(file, "previous contents");
    EXPECT_EQ(scene.log.messages, std::vector<std::string>{kMessageWriteFailed});
    EXPECT_EQ(scene.log.error_at_last_message, EFBIG);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
    expect_host_lists_returned();
}

TEST_F(SaveFaultsTest, StorageFailsAtEveryRequestInTurn) {
    build_scene();
    const std::string complete = save();
    const Structure full = check_structure(complete);
    const long requests = allocation_probe().requests;
    ASSERT_GT(requests, 5);

    for (long fail_at = 0; fail_at < requests; ++fail_at) {
        SCOPED_TRACE("request " + std::to_string(fail_at) + " fails");
        write_file(output, "previous contents");
        scene.log = HostLog{};
        reset_allocation_probe(fail_at);
        const std::string file = save();
        EXPECT_EQ(allocation_probe().live_blocks, 0);
        expect_host_lists_returned();
        ASSERT_EQ(scene.log.messages.size(), 1u);
        const std::string message = scene.log.messages[0];
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  1)
            << "a temporary file was left";
        if (message == kMessageNoMemory) {
            EXPECT_EQ(file, "previous contents");
        } else {
            ASSERT_EQ(message, kMessagePartial);
            const Structure partial = check_structure(file);
            EXPECT_LE(partial.meshes, full.meshes);
            EXPECT_LT(partial.meshes + partial.bones, full.meshes + full.bones);
        }
    }
    reset_allocation_probe();
    EXPECT_EQ(save(), complete);
}

// Every surface takes three corners: the first three of a longer one, and zeros for the corners
// that a shorter one lacks.
TEST_F(SaveFaultsTest, SurfacesThatAreNotTriangles) {
    HostObject *object = add_object(scene, nullptr, 0, "odd", {0, 0, 0}, 4);
    add_surface(*object, 0, {corner(1, 1, 1), corner(2, 2, 2), corner(3, 3, 3), corner(4, 4, 4)});
    add_surface(*object, 0, {corner(5, 5, 5), corner(6, 6, 6)});
    add_surface(*object, 0, {});
    const std::string file = save();
    check_structure(file);
    auto vertex = [](int n) {
        const std::string v = std::to_string(n) + ".000000";
        return "0 " + v + " " + v + " " + v + " 0.000000 1.000000 0\n";
    };
    const std::string zero = "0 0.000000 0.000000 0.000000 0.000000 1.000000 0\n";
    EXPECT_NE(file.find(crlf("\"odd_0\" 0 0\n9\n" + vertex(1) + vertex(2) + vertex(3) + vertex(5) +
                             vertex(6) + zero + zero + zero + zero + "9\n")),
              std::string::npos);
    EXPECT_NE(file.find(crlf("3\n0 0 1 2 0 1 2 1\n0 3 4 5 3 4 5 1\n0 6 7 8 6 7 8 1\n")),
              std::string::npos);
    EXPECT_EQ(last_message(), "Done.");
    expect_host_lists_returned();
}

}  // namespace
