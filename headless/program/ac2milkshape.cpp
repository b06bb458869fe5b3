// ac2milkshape: the headless host. Reads an AC3D scene, loads the export plugin the way the
// modelling host does, and has it save the scene as MilkShape 3D ASCII.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "headless/ac/ac_reader.h"
#include "headless/program/conversion.h"
#include "headless/milkshape/milkshape_reader.h"
#include "headless/program/options.h"
#include "headless/loader/plugin_loader.h"
#include "headless/loader/plugin_run.h"
#include "headless/ac/scene_listing.h"
#include "headless/milkshape/svg_preview.h"

namespace {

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

bool write_whole_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return static_cast<bool>(out);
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

// Reads a whole input file; when it cannot, says why on standard error.
bool read_input(const std::string &path, std::string &text) {
    if (read_file_bytes(path, text)) return true;
    std::fprintf(stderr, "%s: cannot read the file: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

ConversionRequest request_for(const Options &options) {
    ConversionRequest request;
    request.input = options.input;
    request.output = options.output;
    request.has_object = options.has_object;
    request.object_name = options.object_name;
    request.route = options.use_command ? Route::command : Route::exporter;
    request.silent = options.silent;
    request.threads = options.threads;
    request.echo_messages = true;
    return request;
}

// Reads the scene, then loads the plugin and has it save; the exit status follows what the
// plugin said. The input is read first, so that a bad one never reaches the output.
int convert(const Options &options, const char *argv0) {
    const ConversionRequest request = request_for(options);
    Conversion conversion;
    ConversionStatus status = load_conversion(request, conversion);
    for (const std::string &line : conversion.diagnostics)
        std::fprintf(stderr, "%s\n", line.c_str());
    if (status == ConversionStatus::ok) {
        PluginSession session;
        if (!start_plugin(options, argv0, session)) return kNoPlugin;
        status = save_conversion(request, conversion);
    }
    switch (status) {
        case ConversionStatus::ok:
        case ConversionStatus::done:
            return kDone;
        case ConversionStatus::plugin_said_other:
            return kPluginSaidOther;
        case ConversionStatus::input_error:
            return kInputError;
        case ConversionStatus::no_registration:
            print_error("the plugin registered no " + conversion.missing_registration);
            return kNoPlugin;
        case ConversionStatus::out_of_memory:
            print_error(kConversionOutOfMemory);
            return kPluginSaidOther;
    }
    return kPluginSaidOther;
}

int list(const Options &options) {
    std::string text;
    if (!read_input(options.input, text)) return kInputError;
    const ac::ReadResult read = ac::read_ac(text);
    for (const ac::ReadMessage &w : read.warnings)
        std::fprintf(stderr, "%s:%d: warning: %s\n", options.input.c_str(), w.line, w.text.c_str());
    if (!read.ok) {
        std::fprintf(stderr, "%s:%d: %s\n", options.input.c_str(), read.error.line,
                     read.error.text.c_str());
        return kInputError;
    }
    std::fputs(list_scene(read.scene).c_str(), stdout);
    return kDone;
}

// Reads a MilkShape file; on a fault prints "file:line: message" and returns false.
bool load_milkshape(const std::string &path, const std::string &text, milkshape::Model &model) {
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
    if (!read_input(options.input, text)) return kInputError;
    milkshape::Model model;
    if (!load_milkshape(options.input, text, model)) return kInputError;
    std::printf("%s\n", milkshape::summarize(model).c_str());
    return kDone;
}

// Draws a MilkShape file, or an .ac scene after converting it through the plugin, so that the
// picture shows what a reader of the saved file sees.
int preview(const Options &options, const char *argv0) {
    std::string text;
    if (!read_input(options.input, text)) return kInputError;
    std::string source = options.input;
    if (text.find("AC3D") < 4) {  // after a byte order mark at most
        const std::filesystem::path saved =
            std::filesystem::path(options.picture).replace_extension(".preview.txt");
        Options convert_options = options;
        convert_options.output = saved.string();
        const int status = convert(convert_options, argv0);
        if (status != kDone) return status;
        const bool read = read_file_bytes(saved.string(), text);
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
    // The conversion steps report running out of memory themselves; this catches it anywhere
    // else (listing, checking, drawing, loading the plugin).
    try {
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
    } catch (const std::bad_alloc &) {
        print_error(kConversionOutOfMemory);
        return kPluginSaidOther;
    }
    return kUsageError;
}
