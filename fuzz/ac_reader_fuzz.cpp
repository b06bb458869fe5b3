// The .ac reader on any bytes: it must not crash, and what it returns must hold together. A
// scene's tree links are consistent and every reference is in range; an error names a line the
// input has and is a short printable text; reading strictly refuses more and changes nothing else;
// reading on several threads gives what one thread gives.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "headless/ac/ac_reader.h"

namespace {

// Two quoted pieces of input at most, each at most 40 bytes shown as up to 4 characters each.
void check_message(const text::Message &message, long lines) {
    FUZZ_CHECK(message.line >= 1 && message.line <= lines + 1, std::to_string(message.line));
    FUZZ_CHECK(!message.text.empty() && message.text.size() <= 400, message.text);
    for (char c : message.text) FUZZ_CHECK(c >= 0x20 && c < 0x7f, message.text);
}

void check_scene(const ac::Scene &scene) {
    FUZZ_CHECK(!scene.objects.empty(), "a scene without objects");
    FUZZ_CHECK(scene.objects[0].parent == -1, "the first object has a parent");
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const ac::Object &object = scene.objects[i];
        FUZZ_CHECK(object.parent < static_cast<int64_t>(i), "a parent after its child");
        if (object.parent >= 0) {
            const auto &siblings = scene.objects[static_cast<size_t>(object.parent)].children;
            FUZZ_CHECK(std::find(siblings.begin(), siblings.end(), i) != siblings.end(),
                       "a child missing from its parent's list");
        }
        for (uint32_t child : object.children) {
            FUZZ_CHECK(child > i && child < scene.objects.size(), "a child out of range");
            FUZZ_CHECK(scene.objects[child].parent == static_cast<int32_t>(i), "a child's parent");
        }
        uint64_t refs = 0;
        for (const ac::Surface &surface : object.surfaces) {
            FUZZ_CHECK(surface.first_ref == refs, "surfaces' refs are not consecutive");
            refs += surface.ref_count;
        }
        FUZZ_CHECK(refs == object.refs.size(), "refs that belong to no surface");
        for (const ac::SurfaceRef &ref : object.refs)
            FUZZ_CHECK(ref.vertex < object.vertices.size(), "a ref past the vertices");
    }
}

bool same_messages(const text::Message &a, const text::Message &b) {
    return a.line == b.line && a.text == b.text;
}

// Objects' lines read one object to a thread's run, so that small inputs take the parallel path.
void check_parallel_reading(std::string_view text, const ac::ReadResult &serial, bool strict) {
    const ac::ReadResult parallel =
        ac::read_ac(text, {.strict = strict, .threads = 3, .run_bytes = 1});
    FUZZ_CHECK(parallel.ok == serial.ok, "parallel reading succeeded differently");
    FUZZ_CHECK(same_messages(parallel.error, serial.error),
               "parallel reading: " + parallel.error.text);
    FUZZ_CHECK(std::equal(parallel.warnings.begin(), parallel.warnings.end(),
                          serial.warnings.begin(), serial.warnings.end(), same_messages),
               "parallel reading warned differently");
    const auto &a = parallel.scene.objects, &b = serial.scene.objects;
    FUZZ_CHECK(a.size() == b.size(), "parallel reading made another tree");
    for (size_t i = 0; i < a.size(); ++i) {
        FUZZ_CHECK(a[i].parent == b[i].parent && a[i].name == b[i].name &&
                       a[i].vertices.size() == b[i].vertices.size() &&
                       a[i].refs.size() == b[i].refs.size() &&
                       a[i].surfaces.size() == b[i].surfaces.size(),
                   "parallel reading made another object");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const long lines =
        std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r');
    const ac::ReadResult result = ac::read_ac(text, {.threads = 1});
    check_parallel_reading(text, result, false);
    if (result.ok) {
        check_scene(result.scene);
    } else {
        check_message(result.error, lines);
        FUZZ_CHECK(result.scene.objects.empty(), "a failed read kept objects");
    }
    FUZZ_CHECK(result.warnings.size() <= 101, "warnings are not capped");
    for (const text::Message &warning : result.warnings) check_message(warning, lines);
    // Strict reading only refuses more: what it accepts, the lenient reading accepts the same way.
    const ac::ReadResult strict = ac::read_ac(text, {.strict = true, .threads = 1});
    check_parallel_reading(text, strict, true);
    if (strict.ok) {
        FUZZ_CHECK(result.ok, "accepted only when strict");
        FUZZ_CHECK(strict.scene.objects.size() == result.scene.objects.size(),
                   "strict reading made another tree");
        FUZZ_CHECK(strict.warnings.size() == result.warnings.size(),
                   "strict reading warned differently");
    } else {
        check_message(strict.error, lines);
    }
    return 0;
}
