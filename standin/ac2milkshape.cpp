// ac2milkshape: the headless host. Reads an AC3D scene, loads the export plugin the way the
// modelling host does, and has it save the scene as MilkShape 3D ASCII.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standin/ac_reader.h"
#include "standin/milkshape_reader.h"
#include "standin/options.h"
#include "standin/plugin_loader.h"
#include "standin/plugin_run.h"
#include "standin/scene_from_ac.h"
#include "standin/scene_listing.h"
#include "standin/svg_preview.h"

namespace {

// main returns these as the process's exit status. Two of them cover more than one failure:
// preview also returns kPluginSaidOther when the picture cannot be written, and convert also
// returns kInputError when no object has the requested name.
enum ExitStatus {
    kDone = 0,
    kPluginSaidOther = 1,
    kUsageError = 2,
    kInputError = 3,
    kNoPlugin = 4
};

const char kVersion[] = "ac2milkshape 2.0";

void print_error(const std::string &text) {
    std::fprintf(stderr, "ac2milkshape: %s\n", text.c_str());
}

// Leaves bytes alone on failure, and callers report errno straight after it. An empty file is a
// success with empty bytes: inserting an empty rdbuf() sets the fail bit of buffer, not of in, so
// testing in.bad() does not mistake it for an error.
bool read_whole_file(const std::string &path, std::string &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    bytes = buffer.str();
    return true;
}

bool write_whole_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes what is still buffered, so a full disk may show only here; the stream must
    // be tested after this, not before.
    out.close();
    return static_cast<bool>(out);
}

// Reads and parses an .ac file; on failure prints "file:line: message" and returns false.
bool load_scene(const std::string &path, ac::Scene &scene) {
    std::string text;
    if (!read_whole_file(path, text)) {
        std::fprintf(stderr, "%s: cannot read the file: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    ac::ReadResult read = ac::read_ac(text);
    // Warnings go out before the result is looked at, so a scene that fails to parse still shows
    // them.
    for (const ac::ReadMessage &w : read.warnings)
        std::fprintf(stderr, "%s:%d: warning: %s\n", path.c_str(), w.line, w.text.c_str());
    if (!read.ok) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), read.error.line, read.error.text.c_str());
        return false;
    }
    scene = std::move(read.scene);
    return true;
}

// The plugin, loaded and initialized for the life of the program.
struct PluginSession {
    LoadedPlugin plugin;
    ~PluginSession() {
        if (!plugin.handle) return;
        plugin.exit();
        host_registry() = HostRegistry{};  // the registrations point into the module
        unload_plugin(plugin);
    }
};

// The caller owns session, so its destructor shuts the plugin down when the caller returns, not
// when this function does. With no plugin path given, the default is worked out from argv0.
bool start_plugin(const Options &options, const char *argv0, PluginSession &session) {
    const std::string path =
        options.plugin_path.empty() ? default_plugin_path(argv0) : options.plugin_path;
    std::string error;
    if (!load_plugin(path, session.plugin, error)) {
        print_error(error);
        return false;
    }
    session.plugin.init();
    return true;
}

// Saves the scene through the plugin and reports what it said; the exit status follows it.
int save_through_plugin(HostScene &host_scene, HostObject *object, const std::string &output,
                        const Options &options) {
    const RunResult run =
        run_plugin_save(host_scene, object, output,
                        options.use_command ? Route::command : Route::exporter, options.silent);
    if (!run.found) {
        print_error("the plugin registered no " + run.registration);
        return kNoPlugin;
    }
    // The exporter returns 1 even when the save fails, so success is read from the messages: the
    // last one must be exactly "Done.". A run with no message counts as a failure.
    return !run.messages.empty() && run.messages.back() == "Done." ? kDone : kPluginSaidOther;
}

// Pairs the two object lists by index, so scene_from_ac must keep the order of scene.objects. With
// no name asked for, the first object is taken, and the list must not be empty. When several
// objects share the name, the first wins; an object without a name is not matched even by an empty
// name.
HostObject *find_object(HostScene &host_scene, const ac::Scene &scene, const Options &options) {
    if (!options.has_object) return host_scene.objects.front().get();
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const ac::Object &o = scene.objects[i];
        if (o.has_name && o.name == options.object_name) return host_scene.objects[i].get();
    }
    return nullptr;
}

// The scene is read and the object found before the plugin loads, so a bad input gives 3 even when
// the plugin is missing too.
int convert(const Options &options, const char *argv0) {
    ac::Scene scene;
    if (!load_scene(options.input, scene)) return kInputError;
    HostScene host_scene = scene_from_ac(scene);
    host_scene.echo_messages = true;
    HostObject *object = find_object(host_scene, scene, options);
    if (!object) {
        std::fprintf(stderr, "%s: no object named \"%s\"\n", options.input.c_str(),
                     options.object_name.c_str());
        return kInputError;
    }
    // Declared after host_scene, so it is destroyed first: the module is shut down and unloaded
    // while the host objects still exist.
    PluginSession session;
    if (!start_plugin(options, argv0, session)) return kNoPlugin;
    return save_through_plugin(host_scene, object, options.output, options);
}

int list(const Options &options) {
    ac::Scene scene;
    if (!load_scene(options.input, scene)) return kInputError;
    std::fputs(list_scene(scene).c_str(), stdout);
    return kDone;
}

// Reads a MilkShape file; on a fault prints "file:line: message" and returns false.
bool load_milkshape(const std::string &path, const std::string &text, milkshape::Model &model) {
    // The text is already in memory; path serves only to label the messages.
    milkshape::ReadResult read = milkshape::read_milkshape(text);
    for (const milkshape::Warning &w : read.warnings)
        std::fprintf(stderr, "%s:%d: warning: %s\n", path.c_str(), w.line, w.message.c_str());
    if (!read.ok) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), read.line, read.error.c_str());
        return false;
    }
    model = std::move(read.model);
    return true;
}

int check(const Options &options) {
    std::string text;
    if (!read_whole_file(options.input, text)) {
        std::fprintf(stderr, "%s: cannot read the file: %s\n", options.input.c_str(),
                     std::strerror(errno));
        return kInputError;
    }
    milkshape::Model model;
    if (!load_milkshape(options.input, text, model)) return kInputError;
    std::printf("%s\n", milkshape::summarize(model).c_str());
    return kDone;
}

// Draws a MilkShape file, or an .ac scene after converting it through the plugin, so that the
// picture shows what a reader of the saved file sees.
int preview(const Options &options, const char *argv0) {
    std::string text;
    if (!read_whole_file(options.input, text)) {
        std::fprintf(stderr, "%s: cannot read the file: %s\n", options.input.c_str(),
                     std::strerror(errno));
        return kInputError;
    }
    std::string source = options.input;
    // find returns npos, the largest size_t, when AC3D is absent, so one comparison covers both
    // cases. A three-byte UTF-8 mark puts AC3D at offset 3, which still passes.
    if (text.find("AC3D") < 4) {  // after a byte order mark at most
        // The intermediate file sits beside the picture: out.svg gives out.preview.txt.
        const std::filesystem::path saved =
            std::filesystem::path(options.picture).replace_extension(".preview.txt");
        // A copy, so that the object, plugin and route choices carry over and only the output
        // changes.
        Options convert_options = options;
        convert_options.output = saved.string();
        const int status = convert(convert_options, argv0);
        if (status != kDone) return status;
        const bool read = read_whole_file(saved.string(), text);
        // Done before read is tested, so the intermediate file goes even when it could not be read
        // back.
        std::filesystem::remove(saved);
        if (!read) return kInputError;
        source = saved.string();
    }
    milkshape::Model model;
    if (!load_milkshape(source, text, model)) return kInputError;
    if (!write_whole_file(options.picture, milkshape::render_svg(model))) {
        print_error("cannot write " + options.picture);
        return kPluginSaidOther;
    }
    return kDone;
}

int print_from_plugin(const Options &options, const char *argv0) {
    PluginSession session;
    // init has to run first for the registrations to exist, and they must be printed while session
    // lives, since its destructor clears them.
    if (!start_plugin(options, argv0, session)) return kNoPlugin;
    if (options.mode == Mode::about)
        std::printf("%s\n", session.plugin.about());
    else
        std::fputs(describe_registrations().c_str(), stdout);
    return kDone;
}

}  // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedOptions parsed = parse_options(arguments);
    if (!parsed.options) {
        print_error(parsed.error);
        std::fputs("Try 'ac2milkshape --help'.\n", stderr);
        return kUsageError;
    }
    const Options &options = *parsed.options;
    switch (options.mode) {
        case Mode::help:
            std::fputs(kUsage, stdout);
            return kDone;
        case Mode::version:
            std::printf("%s\n", kVersion);
            return kDone;
        case Mode::about:
        case Mode::registrations:
            return print_from_plugin(options, argv[0]);
        case Mode::list:
            return list(options);
        case Mode::check:
            return check(options);
        case Mode::preview:
            return preview(options, argv[0]);
        case Mode::convert:
            return convert(options, argv[0]);
    }
    return kUsageError;
}
