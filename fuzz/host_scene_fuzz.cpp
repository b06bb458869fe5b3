// The plugin's save on any scene a host could hand it, made from the input's bytes rather than
// from an .ac file: any object types, names of any bytes but line ends, negative vertex counts,
// surfaces of any number of corners, any material and texture indices, non-finite values. The
// save must say "Done.", give back every list and array, and write blocks that match their counts.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/save.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/save_check.h"
#include "headless/host/host_scene.h"
#include "tests/support/milkshape_structure.h"
#include "tests/support/scratch_folder.h"

namespace {

// Takes values off the front of the input; zeros once it is used up.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }

    template <class T>
    T take() {
        T value{};
        const size_t n = sizeof value < size_ ? sizeof value : size_;
        std::memcpy(&value, data_, n);
        data_ += n;
        size_ -= n;
        return value;
    }

    std::string take_string(size_t most) {
        const size_t n = take<uint8_t>() % (most + 1);
        std::string text(reinterpret_cast<const char *>(data_), n < size_ ? n : size_);
        data_ += text.size();
        size_ -= text.size();
        return text;
    }

private:
    const uint8_t *data_;
    size_t size_;
};

// A float that is often a plain small number, sometimes any bit pattern.
float take_float(Bytes &bytes) {
    const uint8_t kind = bytes.take<uint8_t>();
    if (kind < 200) return static_cast<float>(static_cast<int8_t>(kind)) / 8.0f;
    return bytes.take<float>();
}

// The one file this process saves into, removed after each input; its folder goes at exit.
const std::string &scratch_path() {
    static const ScratchFolder folder("host-fuzz", true);
    static const std::string path = (folder / "out.txt").string();
    return path;
}

// Names are written as stored, line ends included (save_test pins it), and such a name spans
// lines of the file; the structure check counts lines, so names here have none.
std::string without_line_ends(std::string text) {
    for (char &c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

HostScene scene_from_bytes(Bytes &bytes) {
    HostScene scene;
    for (int i = bytes.take<uint8_t>() % 4; i > 0; --i) {
        HostMaterial m{};
        for (float &f : m.diffuse) f = take_float(bytes);
        m.shininess = take_float(bytes);
        m.transparency = take_float(bytes);
        scene.palette.push_back(m);
    }
    for (int i = bytes.take<uint8_t>() % 4; i > 0; --i)
        add_texture(scene, without_line_ends(bytes.take_string(40)));
    for (int count = 0; count < 200 && !bytes.empty(); ++count) {
        const uint8_t flags = bytes.take<uint8_t>();
        HostObject *parent =
            scene.objects.empty()
                ? nullptr
                : scene.objects[bytes.take<uint16_t>() % scene.objects.size()].get();
        std::string name = without_line_ends(bytes.take_string(flags & 0x80 ? 255 : 12));
        if (flags & 0x40) name = "NULL_" + name;
        if (flags & 0x20) name += std::string(1100, 'x');  // longer than the plugin keeps
        const int type = (flags & 3) == 3 ? bytes.take<int8_t>() : flags & 3 ? (flags & 3) : 0;
        HostObject *object = add_object(scene, parent, type, flags & 0x10 ? nullptr : name.c_str(),
                                        {take_float(bytes), take_float(bytes), take_float(bytes)});
        object->num_vertices = bytes.take<int8_t>();
        object->texture_index = bytes.take<int8_t>() % 6 - 1;
        for (int s = bytes.take<uint8_t>() % 8; s > 0; --s) {
            std::vector<HostCorner> corners(bytes.take<uint8_t>() % 6);
            for (HostCorner &c : corners)
                c = HostCorner{take_float(bytes), take_float(bytes), take_float(bytes),
                               take_float(bytes), take_float(bytes), take_float(bytes),
                               take_float(bytes), take_float(bytes)};
            add_surface(*object, bytes.take<uint16_t>() % 8, corners);
        }
    }
    if (scene.objects.empty()) add_object(scene, nullptr, 1, "world");
    return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Bytes bytes(data, size);
    HostScene scene = scene_from_bytes(bytes);
    HostObject *object = scene.objects[size % scene.objects.size()].get();
    save_and_check(scene, object, scratch_path());
    return 0;
}
