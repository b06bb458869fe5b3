#include "headless/program/options.h"

#include <filesystem>

const char kUsage[] =
    "usage: ac2milkshape [options] INPUT.ac [OUTPUT.txt]\n"
    "       ac2milkshape --list INPUT.ac\n"
    "       ac2milkshape --check FILE.txt\n"
    "       ac2milkshape --preview PICTURE.svg INPUT\n"
    "\n"
    "Converts an AC3D scene to a MilkShape 3D ASCII file with the object hierarchy as the\n"
    "skeleton, by loading the KorvaniMilkshapeExport.p plugin the way the modelling host does.\n"
    "OUTPUT defaults to INPUT with the extension .txt.\n"
    "\n"
    "  --object NAME     export the first object of that name instead of the world\n"
    "  --command         run the plugin's command instead of its file exporter\n"
    "  --silent          pass 1 as the command's silent flag (with --command)\n"
    "  --plugin PATH     load this plugin module instead of the one beside the program\n"
    "  --threads N       build the scene on N threads (default: one per core; the output\n"
    "                    is the same for every N)\n"
    "  --list            print the object tree of INPUT.ac and exit\n"
    "  --check FILE      read a MilkShape 3D ASCII file, check it and summarize it\n"
    "  --preview SVG IN  draw the skeleton and meshes of IN (.ac or MilkShape) as an SVG\n"
    "  --about           print the plugin's about text\n"
    "  --registrations   print what the plugin registers with the host\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 the plugin said \"Done.\", 1 it said something else, 2 usage error,\n"
    "3 input error, 4 the plugin could not be loaded.\n";

namespace {

constexpr unsigned kMostThreads = 1024;

// A thread count: digits only, from 1 to kMostThreads.
bool parse_threads(const std::string &text, unsigned &threads) {
    if (text.empty() || text.size() > 4) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = 10 * value + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > kMostThreads) return false;
    threads = value;
    return true;
}

Options options_with_mode(Mode mode) {
    Options options;
    options.mode = mode;
    return options;
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string> &arguments) {
    Options options;
    std::vector<std::string> positional;
    auto value_of = [&](size_t &i, std::string &into) {
        if (i + 1 >= arguments.size()) return false;
        into = arguments[++i];
        return true;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &a = arguments[i];
        bool ok = true;
        if (a == "--object") {
            ok = value_of(i, options.object_name);
            options.has_object = true;
        } else if (a == "--plugin") {
            ok = value_of(i, options.plugin_path);
        } else if (a == "--threads") {
            std::string count;
            ok = value_of(i, count);
            if (ok && !parse_threads(count, options.threads))
                return {std::nullopt,
                        "--threads takes a whole number from 1 to 1024, not '" + count + "'"};
        } else if (a == "--command") {
            options.use_command = true;
        } else if (a == "--silent") {
            options.silent = true;
        } else if (a == "--list") {
            options.mode = Mode::list;
        } else if (a == "--check") {
            options.mode = Mode::check;
        } else if (a == "--preview") {
            options.mode = Mode::preview;
            ok = value_of(i, options.picture);
        } else if (a == "--about") {
            options.mode = Mode::about;
        } else if (a == "--registrations") {
            options.mode = Mode::registrations;
        } else if (a == "--help" || a == "-h") {
            return {options_with_mode(Mode::help), ""};
        } else if (a == "--version") {
            return {options_with_mode(Mode::version), ""};
        } else if (a == "--") {
            positional.insert(positional.end(), arguments.begin() + static_cast<long>(i) + 1,
                              arguments.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            return {std::nullopt, "unknown option '" + a + "'"};
        } else {
            positional.push_back(a);
        }
        if (!ok) return {std::nullopt, "option '" + a + "' needs a value"};
    }

    const bool takes_output = options.mode == Mode::convert;
    const bool takes_input = options.mode != Mode::about && options.mode != Mode::registrations;
    const size_t most = takes_output ? 2 : takes_input ? 1 : 0;
    if (takes_input && positional.empty()) return {std::nullopt, "no input file named"};
    if (positional.size() > most) return {std::nullopt, "too many file names"};
    if (options.silent && !options.use_command)
        return {std::nullopt, "--silent goes with --command"};
    if (takes_input) options.input = positional[0];
    if (positional.size() > 1) options.output = positional[1];
    if (takes_output && options.output.empty()) options.output = default_output_path(options.input);
    if (takes_output && std::filesystem::path(options.output).lexically_normal() ==
                            std::filesystem::path(options.input).lexically_normal())
        return {std::nullopt, "the output would replace the input; name another output file"};
    return {options, ""};
}

std::string default_output_path(const std::string &input) {
    return std::filesystem::path(input).replace_extension(".txt").string();
}
