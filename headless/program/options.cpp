/*
 * Turns the argument strings into an Options value or a single error text. The arguments are first
 * split into options and file names, then the mode is chosen from the whole list, then each option
 * is checked against that mode and applied, and last the file names are judged, which needs the
 * output fields already set. The table kSpecs drives all of this: it says how an option is
 * spelled, whether it takes a value and in which modes it counts. The helper steps report failure
 * by returning a message, with the empty string meaning success, and parsing stops at the first
 * one.
 */
#include "headless/program/options.h"

#include <charconv>
#include <filesystem>
#include <map>

const char kUsage[] =
    "usage: ac2milkshape [options] INPUT.ac [OUTPUT.txt]\n"
    "       ac2milkshape [options] -d DIR INPUT.ac...\n"
    "       ac2milkshape [--strict] [-q] --check FILE.txt\n"
    "       ac2milkshape [--strict] --list INPUT.ac\n"
    "       ac2milkshape [options] [--size PIXELS] --preview PICTURE.svg INPUT\n"
    "\n"
    "Converts AC3D scenes to MilkShape 3D ASCII files with the object hierarchy as the\n"
    "skeleton, by loading the KorvaniMilkshapeExport.p plugin the way the modelling host does.\n"
    "Each output is named after its input with the extension replaced by .txt (figure.ac gives\n"
    "figure.txt), beside the input, or in DIR with -d. On success the plugin's message is\n"
    "followed by one line on what was written, e.g.\n"
    "  figure.txt: 12 meshes, 144 triangles, 12 materials, 17 bones\n"
    "An existing output is replaced only once the new file is complete. \"-\" as INPUT reads\n"
    "standard input (the output must then be named); as OUTPUT or PICTURE.svg it writes\n"
    "standard output, and every message goes to standard error.\n"
    "\n"
    "Conversion:\n"
    "  -o, --output PATH      write PATH instead of OUTPUT.txt\n"
    "  -d, --output-dir DIR   convert every INPUT to DIR/NAME.txt (DIR is made if missing)\n"
    "  -j, --jobs N           with -d: convert N files at a time (default: one per core)\n"
    "  --object NAME          export the first object of that name instead of the world\n"
    "  --command              run the plugin's command instead of its file exporter\n"
    "  --silent               with --command: pass 1 as the command's silent flag; the\n"
    "                         plugin saves and reports the same either way (-q prints less)\n"
    "  --plugin PATH          load this plugin module instead of the one beside the program\n"
    "  --threads N            read and build the scene on N threads (default: one per core);\n"
    "                         the output is the same for every N\n"
    "  --strict               take every warning about the input for an input error\n"
    "  -q, --quiet            print nothing on standard output on success\n"
    "  -v, --verbose          also print how long reading, converting and saving took\n"
    "Other modes:\n"
    "  --list                 print the object tree of INPUT.ac\n"
    "  --check                read a MilkShape 3D ASCII file, check and summarize it, and\n"
    "                         warn of what common MilkShape loaders cannot take\n"
    "  --preview PICTURE.svg  draw INPUT (.ac or MilkShape 3D ASCII) in three views\n"
    "  --size PIXELS          with --preview: the picture's width (default 1200)\n"
    "  --about                print the plugin's about text\n"
    "  --registrations        print what the plugin registers with the host\n"
    "  -h, --help             print this help\n"
    "  -V, --version          print the version\n"
    "Every option with a value also takes the form --name=VALUE.\n"
    "\n"
    "Exit status: 0 the plugin said \"Done.\", 1 it said something else, 2 usage error,\n"
    "3 input error, 4 the plugin could not be loaded; for a batch, the most serious of its\n"
    "files (4 over 3 over 1 over 0).\n";

namespace {

// The modes an option has an effect in.
enum ModeBit : unsigned {
    // One bit per mode, so that a table row can name several modes at once and a single & tells
    // whether an option fits the chosen one.
    kConvert = 1,
    kBatch = 2,
    kList = 4,
    kCheck = 8,
    kPreview = 16,
    kAbout = 32,
    kRegistrations = 64,
};

// A new option needs an entry here, a row in kSpecs and a case in apply; one that selects a mode
// also needs a case in choose_mode.
enum class Id {
    output,
    output_dir,
    jobs,
    object,
    command,
    silent,
    plugin,
    threads,
    strict,
    quiet,
    verbose,
    list,
    check,
    preview,
    size,
    about,
    registrations,
    help,
    version
};

struct OptionSpec {
    const char *name;  // long form, without the dashes
    char letter;       // short form, or 0
    bool takes_value;
    Id id;
    // For an option that selects a mode, such as --list, choose_mode takes this value as the mode
    // itself, so its row must hold exactly one bit. Help and version can hold every bit because
    // parse_options returns before using theirs.
    unsigned modes;
};

constexpr unsigned kConversions = kConvert | kBatch;
// A preview is included because its INPUT may be an .ac scene, for which the conversion options
// matter too.
constexpr unsigned kPluginModes = kConversions | kPreview;

// Given keeps pointers to these rows, which stay valid because the table is static. Both lookups
// return the first match, so names and letters must be unique.
constexpr OptionSpec kSpecs[] = {
    {"output", 'o', true, Id::output, kConvert},
    {"output-dir", 'd', true, Id::output_dir, kBatch},
    {"jobs", 'j', true, Id::jobs, kBatch},
    {"object", 0, true, Id::object, kPluginModes},
    {"command", 0, false, Id::command, kPluginModes},
    {"silent", 0, false, Id::silent, kPluginModes},
    {"plugin", 0, true, Id::plugin, kPluginModes | kAbout | kRegistrations},
    {"threads", 0, true, Id::threads, kPluginModes},
    {"strict", 0, false, Id::strict, kPluginModes | kList | kCheck},
    {"quiet", 'q', false, Id::quiet, kPluginModes | kCheck},
    {"verbose", 'v', false, Id::verbose, kPluginModes},
    {"list", 0, false, Id::list, kList},
    {"check", 0, false, Id::check, kCheck},
    {"preview", 0, true, Id::preview, kPreview},
    {"size", 0, true, Id::size, kPreview},
    {"about", 0, false, Id::about, kAbout},
    {"registrations", 0, false, Id::registrations, kRegistrations},
    {"help", 'h', false, Id::help, ~0u},
    {"version", 'V', false, Id::version, ~0u},
};

// Highest values accepted for --jobs and --threads; the error texts in apply are built from these
// constants and follow any change.
constexpr int kMostJobs = 1024, kMostThreads = 1024;
constexpr int kSmallestPicture = 600, kLargestPicture = 20000;

struct Given {
    // Null only while split_arguments is still looking the option up; an entry that reaches the
    // list has its row set.
    const OptionSpec *spec;
    std::string spelling;  // as typed, for messages: "-j", "--jobs"
    std::string value;
};

const OptionSpec *find_long(std::string_view name) {
    for (const OptionSpec &s : kSpecs)
        if (name == s.name) return &s;
    return nullptr;
}

const OptionSpec *find_short(char letter) {
    // Rows without a short form hold 0, so the first test keeps them from matching a zero letter.
    for (const OptionSpec &s : kSpecs)
        if (s.letter != 0 && s.letter == letter) return &s;
    return nullptr;
}

// Splits the arguments into options, with their values, and file names.
std::string split_arguments(const std::vector<std::string> &arguments, std::vector<Given> &given,
                            std::vector<std::string> &positional) {
    // Walks the arguments once; i also moves forward inside the loop when an option takes the next
    // argument as its value.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &a = arguments[i];
        // Everything after "--" is a file name, even with a leading dash: "-- -odd.ac" names the
        // file "-odd.ac".
        if (a == "--") {
            positional.insert(positional.end(), arguments.begin() + static_cast<long>(i) + 1,
                              arguments.end());
            break;
        }
        if (a.size() < 2 || a[0] != '-') {  // "-" alone names a file
            positional.push_back(a);
            continue;
        }
        Given g;
        // Tells an empty attached value from none at all: "--object=" gives an empty name and
        // leaves the next argument alone, while "--object" takes the next argument.
        bool attached = false;
        if (a[1] == '-') {
            const size_t equals = a.find('=');
            // Without '=' the position is npos and substr takes the whole argument. "--size=800"
            // gives the spelling "--size" and the value "800".
            g.spelling = a.substr(0, equals);
            g.spec = find_long(std::string_view(g.spelling).substr(2));
            if (g.spec && equals != std::string::npos) {
                if (!g.spec->takes_value) return "option '" + g.spelling + "' takes no value";
                g.value = a.substr(equals + 1);
                attached = true;
            }
        } else {
            g.spelling = a.substr(0, 2);
            g.spec = find_short(a[1]);
            if (g.spec && a.size() > 2) {
                // Short flags cannot be combined: "-qv" finds -q, which takes no value, and is
                // refused as a whole. For the same reason "-j=4" yields the value "=4", which the
                // number check turns down later.
                if (!g.spec->takes_value) return "unknown option '" + a + "'";
                g.value = a.substr(2);  // -j4, -oPATH
                attached = true;
            }
        }
        if (!g.spec) return "unknown option '" + g.spelling + "'";
        // Help or version replaces all options collected so far and ends the scan, so nothing
        // after it is looked at. An error earlier on the line still wins, as the scan has already
        // returned by then.
        if (g.spec->id == Id::help || g.spec->id == Id::version) {
            given = {g};
            return "";
        }
        if (g.spec->takes_value && !attached) {
            if (i + 1 >= arguments.size()) return "option '" + g.spelling + "' needs a value";
            // Taken whatever it looks like, so "-o -" works, and "-o --help" names an output
            // called "--help".
            g.value = arguments[++i];
        }
        given.push_back(std::move(g));
    }
    return "";
}

// Accepts only a whole decimal number within the bounds: "4x" stops before the end, an empty text
// or " 4" does not parse, and a number too big for int sets ec. A number that parses but lies
// outside the bounds is still written to out, so callers must not use out after false.
bool parse_count(const std::string &text, int lowest, int highest, int &out) {
    const char *end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && stop == end && out >= lowest && out <= highest;
}

// Completes the sentence begun in parse_options, as in "'--size' has no effect in a single
// conversion".
std::string mode_phrase(unsigned mode) {
    switch (mode) {
        case kConvert:
            return "in a single conversion";
        case kBatch:
            return "with --output-dir";
        case kList:
            return "with --list";
        case kCheck:
            return "with --check";
        case kPreview:
            return "with --preview";
        case kAbout:
            return "with --about";
        default:
            return "with --registrations";
    }
}

// Sets the option's field; an error text when its value is unusable.
std::string apply(const Given &g, Options &o) {
    // An option given twice overwrites its own field, so the last value stands.
    switch (g.spec->id) {
        case Id::output:
            o.output = g.value;
            break;
        case Id::output_dir:
            o.output_dir = g.value;
            // An empty folder must be refused, because Options::batch() reads an empty output_dir
            // as "not a batch".
            if (g.value.empty()) return "option '" + g.spelling + "' needs a folder name";
            break;
        case Id::jobs:
            // Zero is refused here, which leaves 0 in Options free to mean that no number was
            // given.
            if (!parse_count(g.value, 1, kMostJobs, o.jobs))
                return "option '" + g.spelling + "' needs a whole number from 1 to " +
                       std::to_string(kMostJobs) + ", not '" + g.value + "'";
            break;
        case Id::object:
            o.object_name = g.value;
            // Kept apart from the name, so that an empty name can still be asked for.
            o.has_object = true;
            break;
        case Id::command:
            o.use_command = true;
            break;
        case Id::silent:
            o.silent = true;
            break;
        case Id::plugin:
            o.plugin_path = g.value;
            break;
        case Id::threads: {
            // Parsed into an int first, as parse_count writes an int and the field is unsigned;
            // the lower bound of 1 makes the cast lossless.
            int threads = 0;
            if (!parse_count(g.value, 1, kMostThreads, threads))
                return "option '" + g.spelling + "' needs a whole number from 1 to " +
                       std::to_string(kMostThreads) + ", not '" + g.value + "'";
            o.threads = static_cast<unsigned>(threads);
            break;
        }
        case Id::strict:
            o.strict = true;
            break;
        case Id::quiet:
            o.quiet = true;
            break;
        case Id::verbose:
            o.verbose = true;
            break;
        case Id::preview:
            o.picture = g.value;
            break;
        case Id::size:
            if (!parse_count(g.value, kSmallestPicture, kLargestPicture, o.picture_width))
                return "option '" + g.spelling + "' needs a width in pixels from " +
                       std::to_string(kSmallestPicture) + " to " + std::to_string(kLargestPicture) +
                       ", not '" + g.value + "'";
            break;
        // These only choose the mode, which choose_mode has done already. Naming them instead of
        // writing a default lets a compiler warn when a new Id has no case.
        case Id::list:
        case Id::check:
        case Id::about:
        case Id::registrations:
        case Id::help:
        case Id::version:
            break;
    }
    return "";
}

// The mode the options choose; an error text when they choose more than one.
std::string choose_mode(const std::vector<Given> &given, Options &o, unsigned &mode) {
    // Points into given, which must not change while the modes are compared.
    const Given *chosen = nullptr;
    for (const Given &g : given) {
        Mode m;
        switch (g.spec->id) {
            case Id::help:
                m = Mode::help;
                break;
            case Id::version:
                m = Mode::version;
                break;
            case Id::list:
                m = Mode::list;
                break;
            case Id::check:
                m = Mode::check;
                break;
            case Id::preview:
                m = Mode::preview;
                break;
            case Id::about:
                m = Mode::about;
                break;
            case Id::registrations:
                m = Mode::registrations;
                break;
            default:
                // Skips options that choose no mode, so m is set whenever the code after the
                // switch runs.
                continue;
        }
        // Repeating the same mode option is allowed, in either spelling; only two different ones
        // clash.
        if (chosen && chosen->spec->id != g.spec->id)
            return "'" + chosen->spelling + "' and '" + g.spelling + "' cannot go together";
        chosen = &g;
        o.mode = m;
    }
    mode = chosen ? chosen->spec->modes : kConvert;
    // A batch differs from a single conversion only in this bit, as o.mode stays Mode::convert for
    // both. Another mode keeps its own bit, so "--list -d out" is later refused because -d has no
    // effect with --list.
    if (mode == kConvert)
        for (const Given &g : given)
            if (g.spec->id == Id::output_dir) mode = kBatch;
    return "";
}

// Folds ASCII letters by hand, free of the locale, so "Scene.AC" counts too. A file named just
// ".ac" does not, since std::filesystem sees no extension in it.
bool is_ac_name(const std::string &name) {
    std::string extension = std::filesystem::path(name).extension().string();
    for (char &c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == ".ac";
}

// Output names that name the same file compare equal: on Windows, whatever their letter case.
std::string same_name_key(const std::filesystem::path &path) {
    // Works on the text alone: "out/./a.txt" and "out/a.txt" give the same key, but links on the
    // disk are not followed.
    std::string key = path.lexically_normal().string();
#ifdef _WIN32
    for (char &c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#endif
    return key;
}

std::string check_files(const std::vector<std::string> &positional, unsigned mode, Options &o) {
    // The most file names the mode takes: any number in a batch, input and output in a single
    // conversion or the input alone when -o names the output, none for --about and
    // --registrations, and one otherwise.
    const size_t most = mode == kBatch                     ? positional.size()
                        : mode == kConvert                 ? (o.output.empty() ? 2 : 1)
                        : mode & (kAbout | kRegistrations) ? 0
                                                           : 1;
    if (most > 0 && positional.empty()) return "no input file named";
    if (positional.size() > most) {
        if (mode == kConvert && !o.output.empty() && positional.size() == 2)
            return "both -o and OUTPUT name the output";
        if (mode == kConvert) return "too many file names (use -d DIR to convert several)";
        return "too many file names";
    }
    if (!positional.empty()) o.input = positional[0];
    o.inputs = positional;
    if (mode == kConvert) {
        // A second scene where the output goes is most likely meant as a second input: writing
        // over it would lose it.
        if (positional.size() > 1 && is_ac_name(positional[1]))
            return "the second file name is an .ac scene; use -d DIR to convert several, or "
                   "-o to name an output";
        if (positional.size() > 1) o.output = positional[1];
        // Must come before the default name is derived, which would turn "-" into a file called
        // "-.txt".
        if (o.output.empty() && o.input == "-")
            return "reading standard input needs an output file name, or - for standard output";
        if (o.output.empty()) o.output = default_output_path(o.input);
        // Compared after the default is filled in, so an input "figure.txt" with no output named
        // is caught as well. Standard input is exempt, which lets "- -" read standard input and
        // write standard output.
        if (o.input != "-" && std::filesystem::path(o.output).lexically_normal() ==
                                  std::filesystem::path(o.input).lexically_normal())
            return "the output would replace the input; name another output file";
    }
    if (mode == kBatch) {
        // Every output name is known before anything is written; two alike are refused here.
        std::map<std::string, const std::string *> outputs;
        // The map's values point into o.inputs, which stays unchanged during the loop.
        for (const std::string &input : o.inputs) {
            if (input == "-") return "standard input cannot be part of a batch";
            const std::filesystem::path output = batch_output_path(o.output_dir, input);
            // Happens when an input already ends in .txt and lies in the output folder, as "a.txt"
            // does with "-d .".
            if (output.lexically_normal() == std::filesystem::path(input).lexically_normal())
                return "the output of " + input + " would replace it; name another folder";
            // try_emplace keeps the earlier entry when the key exists, so at->second is the first
            // input with that output. "a/fig.ac" and "b/fig.ac" with "-d out" both lead to
            // "out/fig.txt" and are refused.
            auto [at, fresh] = outputs.try_emplace(same_name_key(output), &input);
            if (!fresh)
                return *at->second + " and " + input + " would both be written to " +
                       output.string();
        }
    }
    return "";
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string> &arguments) {
    std::vector<Given> given;
    std::vector<std::string> positional;
    std::string error = split_arguments(arguments, given, positional);
    if (!error.empty()) return {std::nullopt, error};

    Options options;
    unsigned mode = 0;
    // The mode must be known before any option is applied, since it may be chosen by the last
    // argument on the line.
    error = choose_mode(given, options, mode);
    if (!error.empty()) return {std::nullopt, error};
    if (options.mode == Mode::help || options.mode == Mode::version) {
        // Starts from fresh Options and returns before the file names are checked, so help works
        // with or without an input.
        Options only;
        only.mode = options.mode;
        return {only, ""};
    }
    const Given *quiet = nullptr, *verbose = nullptr;
    for (const Given &g : given) {
        // Tested before the value is read, so a misplaced option is reported as such even when its
        // value is bad too.
        if (!(g.spec->modes & mode)) {
            if (g.spec->id == Id::jobs)
                return {std::nullopt, "'" + g.spelling + "' goes with -d DIR"};
            return {std::nullopt, "'" + g.spelling + "' has no effect " + mode_phrase(mode)};
        }
        error = apply(g, options);
        if (!error.empty()) return {std::nullopt, error};
        if (g.spec->id == Id::quiet) quiet = &g;
        if (g.spec->id == Id::verbose) verbose = &g;
    }
    // Checked after the loop, as is --silent below, so that the order on the command line does not
    // matter.
    if (quiet && verbose)
        return {std::nullopt,
                "'" + quiet->spelling + "' and '" + verbose->spelling + "' cannot go together"};
    if (options.silent && !options.use_command)
        return {std::nullopt, "--silent goes with --command"};
    error = check_files(positional, mode, options);
    if (!error.empty()) return {std::nullopt, error};
    return {options, ""};
}

std::string default_output_path(const std::string &input) {
    // Replaces only the last extension, or adds one: "a.b.ac" gives "a.b.txt" and "figure" gives
    // "figure.txt".
    return std::filesystem::path(input).replace_extension(".txt").string();
}

std::string batch_output_path(const std::string &folder, const std::string &input) {
    // filename() drops the input's folders, so "x/figure.ac" in "out" becomes "out/figure.txt".
    // That is why inputs from different folders can collide and check_files compares the results.
    return (std::filesystem::path(folder) / std::filesystem::path(input).filename())
        .replace_extension(".txt")
        .string();
}
