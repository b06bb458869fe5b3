// The command line of ac2milkshape.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class Mode { convert, list, check, preview, about, registrations, help, version };

struct Options {
    Mode mode = Mode::convert;
    std::string input;                // the first input
    std::vector<std::string> inputs;  // every input; more than one only in a batch
    std::string output;               // empty: derived from the input
    std::string output_dir;           // -d: a batch, each input to output_dir/NAME.txt
    int jobs = 0;                     // -j: conversions at a time in a batch; 0: one per core
    std::string object_name;
    bool has_object = false;
    bool use_command = false;
    bool silent = false;
    bool strict = false;      // warnings about the input are errors
    bool quiet = false;       // nothing on standard output on success
    bool verbose = false;     // timings on standard error
    std::string plugin_path;  // empty: the module beside the program
    std::string picture;      // --preview's SVG
    unsigned threads = 0;     // --threads: 0 one per core
    int picture_width = 0;    // --size; 0: the preview's default

    bool batch() const { return !output_dir.empty(); }
};

struct ParsedOptions {
    std::optional<Options> options;  // empty on a usage error
    std::string error;
};

ParsedOptions parse_options(const std::vector<std::string> &arguments);

// The output a conversion writes when none is named: the input with the extension ".txt".
std::string default_output_path(const std::string &input);
// The output of an input in a batch: folder/NAME.txt, NAME being the input's name without its
// folders and extension.
std::string batch_output_path(const std::string &folder, const std::string &input);

extern const char kUsage[];
