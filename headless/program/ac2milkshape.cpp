// ac2milkshape: the headless host. Reads an AC3D scene, loads the export plugin the way the
// modelling host does, and has it save the scene as MilkShape 3D ASCII.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "headless/ac/ac_reader.h"
#include "headless/ac/scene_listing.h"
#include "headless/loader/plugin_loader.h"
#include "headless/loader/plugin_run.h"
#include "headless/milkshape/consumer_limits.h"
#include "headless/milkshape/milkshape_reader.h"
#include "headless/milkshape/model_summary.h"
#include "headless/output/interrupts.h"
#include "headless/output/output_target.h"
#include "headless/preview/svg_preview.h"
#include "headless/program/batch.h"
#include "headless/program/conversion.h"
#include "headless/program/options.h"
#include "headless/program/progress.h"
#include "headless/program/summary.h"
#include "headless/text/file_bytes.h"
#include "headless/text/message.h"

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

void print_lines(const std::vector<std::string> &lines) {
    for (const std::string &line : lines) std::fprintf(stderr, "%s\n", line.c_str());
}

// A reader's warnings and error on standard error, as "file:line: ...".
void print_report(const std::string &file, const std::vector<text::Message> &warnings,
                  const text::Message *error) {
    print_lines(text::report_lines(file, warnings, error));
}

// Reads a whole input file; when it cannot, says why on standard error.
bool read_input(const std::string &path, std::string &text) {
    if (text::read_file_bytes(path, text)) return true;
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
    request.strict = options.strict;
    request.threads = options.threads;
    request.echo_messages = true;
    return request;
}

// What the plugin said, once the save is over: on standard output (standard error when the file
// itself goes to standard output or a device), or with -q only when it was not "Done.", on
// standard error.
void print_plugin_messages(const Options &options, const Conversion &conversion, bool done,
                           bool to_stderr) {
    for (const std::string &message : conversion.messages) {
        if (!options.quiet)
            std::fprintf(to_stderr ? stderr : stdout, "%s\n", message.c_str());
        else if (!done)
            std::fprintf(stderr, "%s: %s\n", options.output.c_str(), message.c_str());
    }
    std::fflush(stdout);
}

void print_timings(const Options &options, const Progress &progress) {
    std::fprintf(stderr,
                 "ac2milkshape: %s: read in %.1f ms, converted in %.1f ms, saved in %.1f ms\n",
                 options.input.c_str(), 1000 * progress.seconds(Step::reading),
                 1000 * progress.seconds(Step::converting), 1000 * progress.seconds(Step::saving));
}

// Reads the scene, then loads the plugin and has it save; the exit status follows what the
// plugin said. An output that is the input under another name is refused before anything is
// read, and the input is read first, so that a bad one never reaches the output. On success a
// summary of the written file, named summary_name, follows the plugin's message.
int convert(const Options &options, const char *argv0, const std::string &summary_name,
            bool messages_to_stderr = false) {
    if (const auto refusal = refuse_same_file(options.input, options.output)) {
        print_error(*refusal);
        return kUsageError;
    }
    OutputTarget target;
    std::string error;
    if (!prepare_output(options.output, target, error)) {
        print_error(error);
        return kPluginSaidOther;
    }
    ConversionRequest request = request_for(options);
    request.output = target.file;
    request.messages_to_stderr = messages_to_stderr || target.messages_to_stderr;
    Progress progress(options.input, !options.quiet && standard_error_is_terminal());
    // The plugin's messages wait for the progress line to be wiped, and for -q to sort them.
    request.echo_messages = !options.quiet && !standard_error_is_terminal();
    request.after_reading = [&progress] { progress.step(Step::converting); };
    Conversion conversion;
    ConversionStatus status = load_conversion(request, conversion);
    progress.hide();
    print_lines(conversion.diagnostics);
    if (status == ConversionStatus::ok) {
        PluginSession session;
        if (!start_plugin(options, argv0, session)) return kNoPlugin;
        progress.step(Step::saving);
        status = save_conversion(request, conversion);
        progress.step(Step::saving);  // ends the count of the save
        progress.hide();
        if (!request.echo_messages)
            print_plugin_messages(options, conversion, status == ConversionStatus::done,
                                  request.messages_to_stderr);
    }
    if (options.verbose) print_timings(options, progress);
    switch (status) {
        case ConversionStatus::ok:
        case ConversionStatus::done:
            if (!finish_output(target, error)) {
                print_error(error);
                return kPluginSaidOther;
            }
            // Only a regular file is read back: standard output or a device holds no summary.
            if (!options.quiet && !request.messages_to_stderr) {
                const std::optional<MilkShapeCounts> counts = count_milkshape_file(target.file);
                if (counts) std::printf("%s\n", summary_line(summary_name, *counts).c_str());
            }
            return kDone;
        case ConversionStatus::plugin_said_other:
            // The plugin's message is a fixed text; this line says which file and why.
            if (const int reason = conversion.scene.log.error_at_last_message)
                print_error(target.name + ": " + failure_reason(reason));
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

// A batch: the plugin is loaded once first, so that a missing one stops it before anything is
// written.
int convert_batch(const Options &options, const char *argv0) {
    {
        PluginSession session;
        if (!start_plugin(options, argv0, session)) return kNoPlugin;
    }
    return run_batch(options, argv0, [argv0](const Options &single) {
        return convert(single, argv0, single.output);
    });
}

int list(const Options &options) {
    std::string text;
    if (!read_input(options.input, text)) return kInputError;
    const ac::ReadResult read =
        ac::read_ac(text, {.strict = options.strict, .threads = options.threads});
    print_report(options.input, read.warnings, read.ok ? nullptr : &read.error);
    if (!read.ok) return kInputError;
    std::fputs(list_scene(read.scene).c_str(), stdout);
    return kDone;
}

// Reads a MilkShape file; on a fault prints "file:line: message" and returns false. Counts the
// reader's warnings into warning_count when given.
bool load_milkshape(const std::string &path, const std::string &text, milkshape::Model &model,
                    size_t *warning_count = nullptr) {
    milkshape::ReadResult read = milkshape::read_milkshape(text);
    if (warning_count) *warning_count += read.warnings.size();
    print_report(path, read.warnings, read.ok ? nullptr : &read.error);
    if (!read.ok) return false;
    model = std::move(read.model);
    return true;
}

int check(const Options &options) {
    std::string text;
    if (!read_input(options.input, text)) return kInputError;
    milkshape::Model model;
    size_t warnings = 0;
    if (!load_milkshape(options.input, text, model, &warnings)) return kInputError;
    if (!options.quiet) std::printf("%s\n", milkshape::summarize(model).c_str());
    std::fflush(stdout);
    const std::vector<text::Message> limits = milkshape::consumer_limit_warnings(model);
    print_report(options.input, limits, nullptr);
    warnings += limits.size();
    return options.strict && warnings > 0 ? kInputError : kDone;
}

MilkShapeCounts model_counts(const milkshape::Model &model) {
    MilkShapeCounts counts;
    counts.meshes = static_cast<long long>(model.meshes.size());
    for (const milkshape::Mesh &mesh : model.meshes)
        counts.triangles += static_cast<long long>(mesh.triangles.size());
    counts.materials = static_cast<long long>(model.materials.size());
    counts.bones = static_cast<long long>(model.bones.size());
    return counts;
}

// Draws a MilkShape file, or an .ac scene after converting it through the plugin, so that the
// picture shows what a reader of the saved file sees.
// The conversion goes to a private folder that is always removed; only the picture is written
// where the user said.
int preview(const Options &options, const char *argv0) {
    if (const auto refusal = refuse_same_file(options.input, options.picture)) {
        print_error(*refusal);
        return kUsageError;
    }
    std::string text;
    if (!read_input(options.input, text)) return kInputError;
    std::string source = options.input;
    if (text.find("AC3D") < 4) {  // after a byte order mark at most
        PrivateFolder scratch;
        std::string error;
        if (!scratch.create(error)) {
            print_error(error);
            return kPluginSaidOther;
        }
        Options convert_options = options;
        if (options.input == "-") {  // standard input is read; the conversion reads a file
            convert_options.input = scratch.file("input.ac");
            if (!write_output(convert_options.input, text, error)) {
                print_error(error);
                return kPluginSaidOther;
            }
        }
        convert_options.output = scratch.file("preview.txt");
        const int status = convert(convert_options, argv0, options.picture, options.picture == "-");
        if (status != kDone) return status;
        if (!text::read_file_bytes(convert_options.output, text)) return kInputError;
        source = options.input + " (converted)";
    }
    milkshape::Model model;
    if (!load_milkshape(source, text, model)) return kInputError;
    const double width =
        options.picture_width > 0 ? options.picture_width : milkshape::kDefaultPreviewWidth;
    std::string error;
    if (!write_output(options.picture, milkshape::render_svg(model, width), error)) {
        print_error(error);
        return kPluginSaidOther;
    }
    // A conversion has printed its summary; a picture on standard output takes none beside it.
    if (source == options.input && !options.quiet && options.picture != "-")
        std::printf("%s\n", summary_line(options.picture, model_counts(model)).c_str());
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
    install_interrupt_cleanup();
    if (options.input == "-") binary_standard_streams();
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
                if (options.batch()) return convert_batch(options, argv[0]);
                return convert(options, argv[0], options.output);
        }
    } catch (const std::bad_alloc &) {
        print_error(kConversionOutOfMemory);
        return kPluginSaidOther;
    }
    return kUsageError;
}
