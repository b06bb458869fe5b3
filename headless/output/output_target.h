// Where a conversion's or a preview's bytes go, and the checks before anything is written: the
// output may not be the input under another name; "-" is standard output, written through a
// private file so that the plugin still writes a file; every other output is replaced whole by
// the plugin, with its temporary files removed if the program is interrupted.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless/output/interrupts.h"

// A private folder in the system's temporary folder for files that the user never sees (the
// conversion behind a preview, the file behind "-" as output). It goes, with what is in it, when
// the object goes, and also when the program is interrupted.
class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // Makes the folder; false with the reason in error when it cannot.
    bool create(std::string &error);

    // The path of a file named name in the folder, which an interrupt removes, together with the
    // temporary files that writing it makes.
    std::string file(const std::string &name);

private:
    std::string folder_;
    std::vector<std::unique_ptr<InterruptCleanup>> cleanups_;
};

// Why output may not be written over input, or nothing when it may.
std::optional<std::string> refuse_same_file(const std::string &input, const std::string &output);

struct OutputTarget {
    std::string name;                 // as the user gave it, for messages
    std::string file;                 // what the plugin writes
    bool to_standard_output = false;  // file is then a private file copied out afterwards
    bool messages_to_stderr = false;  // standard output carries data, or the output is no file
    std::unique_ptr<PrivateFolder> scratch;
    std::unique_ptr<InterruptCleanup> cleanup;
};

// Prepares output; false with the reason in error when the private folder cannot be made.
bool prepare_output(const std::string &output, OutputTarget &target, std::string &error);

// After a save that said "Done.": copies a private file to standard output. False with the
// reason in error when it cannot.
bool finish_output(const OutputTarget &target, std::string &error);

// Writes the program's own output ("-": standard output) as the plugin does: through a temporary
// file beside it, which takes the name only when complete. False with the reason in error.
bool write_output(const std::string &path, const std::string &bytes, std::string &error);

// The system's reason for a failed write, in words: a missing folder, a folder, permission
// denied, a full disk, a file too large.
std::string failure_reason(int error);

// Standard input and output carry bytes unchanged (on Windows they would turn LF into CR LF).
void binary_standard_streams();
