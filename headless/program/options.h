// The command line of ac2milkshape.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class Mode { convert, list, check, preview, about, registrations, help, version };

struct Options {
    Mode mode = Mode::convert;
    std::string input;
    std::string output;  // empty: derived from the input
    std::string object_name;
    bool has_object = false;
    bool use_command = false;
    bool silent = false;
    std::string plugin_path;  // empty: the module beside the program
    std::string picture;      // --preview's SVG
    unsigned threads = 0;     // --threads: 0 one per core
};

struct ParsedOptions {
    std::optional<Options> options;  // empty on a usage error
    std::string error;
};

ParsedOptions parse_options(const std::vector<std::string> &arguments);

// The output a conversion writes when none is named: the input with the extension ".txt".
std::string default_output_path(const std::string &input);

extern const char kUsage[];
