/*
 * Settles where output goes and carries it there. A named output is written under its own name,
 * while "-" is first saved to a file in a PrivateFolder. prepare_output comes before the save and
 * finish_output after it, with the same OutputTarget, which owns the interrupt registrations and
 * so has to live until the output is finished. write_output does the whole job in one call for
 * bytes already in memory.
 */
#include "headless/output/output_target.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "export/output_file.h"
#include "headless/output/same_file.h"
#include "headless/text/file_bytes.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

bool PrivateFolder::create(std::string &error) {
    std::error_code code;
    const fs::path base = fs::temp_directory_path(code);
    if (code) {
        error = "no temporary folder: " + code.message();
        return false;
    }
#ifdef _WIN32
    // A name no other process uses, made by this one alone: create_directory fails on a taken one.
    for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
        const fs::path candidate = base / ("ac2milkshape-" + std::to_string(GetCurrentProcessId()) +
                                           "-" + std::to_string(attempt));
        // A folder that already exists gives false without an error code, so the loop goes on to
        // the next number: with "-0" taken it tries "-1". A real error sets code and ends the
        // loop, as another number would not help.
        if (fs::create_directory(candidate, code)) folder_ = candidate.string();
        if (code) break;
    }
    if (folder_.empty()) {
        error = "cannot make a folder in " + base.string() +
                (code ? ": " + code.message() : std::string());
        return false;
    }
#else
    // mkdtemp writes the name it chose over the X's in this very buffer, so it must be a
    // modifiable string, and it holds the real path afterwards.
    std::string pattern = (base / "ac2milkshape-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error = "cannot make a folder in " + base.string() + ": " + std::strerror(errno);
        return false;
    }
    // Set only after success: an empty folder_ tells the destructor that there is nothing to
    // remove.
    folder_ = pattern;
#endif
    // The interrupt handler removes a folder only when it is empty. A file put here without asking
    // file() for its path would therefore keep the folder alive after an interrupt.
    cleanups_.push_back(std::make_unique<InterruptCleanup>(std::vector<std::string>{},
                                                           std::vector<std::string>{folder_}));
    return true;
}

// Creates nothing, it only registers the names. They are registered before the caller can write to
// the path and stay so until the PrivateFolder goes. It needs a successful create() first, since
// the path is built on folder_.
std::string PrivateFolder::file(const std::string &name) {
    const std::string path = (fs::path(folder_) / name).string();
    std::vector<std::string> files = temporary_files_for(path);
    files.push_back(path);
    cleanups_.push_back(std::make_unique<InterruptCleanup>(files, std::vector<std::string>{}));
    return path;
}

PrivateFolder::~PrivateFolder() {
    if (folder_.empty()) return;
    std::error_code ignored;
    // The members are destroyed after this body, so the names are still registered while the
    // folder is being removed, and an interrupt halfway still deletes the rest. The error code
    // form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder_, ignored);
}

std::optional<std::string> refuse_same_file(const std::string &input, const std::string &output) {
    // An output that does not exist yet has no known identity and is never refused. With standard
    // input redirected from a.txt and a.txt as output, the message reads "a.txt is the input
    // (standard input); name another output file".
    if (same_file(identify(input, Stream::input), identify(output, Stream::output)))
        return (output == "-" ? std::string("standard output") : output) + " is the input " +
               (input == "-" ? std::string("(standard input)") : input) +
               "; name another output file";
    return std::nullopt;
}

bool prepare_output(const std::string &output, OutputTarget &target, std::string &error) {
    target.name = output;
    if (output == "-") {
        target.scratch = std::make_unique<PrivateFolder>();
        if (!target.scratch->create(error)) return false;
        target.file = target.scratch->file("output.txt");
        target.to_standard_output = true;
        target.messages_to_stderr = true;
        binary_standard_streams();
        return true;
    }
    target.file = output;
    struct stat status;
    // A device or a pipe may well be where standard output goes too (a folder is no output).
    target.messages_to_stderr =
        stat(output.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
    // Registers the temporary names but not output itself, unlike PrivateFolder::file: a file that
    // already has this name must survive an interrupt.
    target.cleanup =
        std::make_unique<InterruptCleanup>(temporary_files_for(output), std::vector<std::string>{});
    return true;
}

bool finish_output(const OutputTarget &target, std::string &error) {
    // A named output was already written in its place by the save, so only the private file is
    // left to copy.
    if (!target.to_standard_output) return true;
    std::string bytes;
    if (!text::read_file_bytes(target.file, bytes)) {
        error = "cannot read back the converted file: " + failure_reason(errno);
        return false;
    }
    return write_output("-", bytes, error);
}

bool write_output(const std::string &path, const std::string &bytes, std::string &error) {
    if (path == "-") {
        binary_standard_streams();
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
        // Small writes may only reach the buffer, so a full disk can show up first in the flush.
        // The flush stands first in the condition so that it also runs after a short write.
        if (std::fflush(stdout) == 0 && written) return true;
        error = "standard output: " + failure_reason(errno);
        return false;
    }
    // Declared before the file is opened, so the temporary names are registered before one of them
    // can exist, and destroyed after the OutputFile.
    const InterruptCleanup cleanup(temporary_files_for(path), {});
    auto file = std::make_unique<OutputFile>();
    bool done = output_open(file.get(), path.c_str());
    // output_close gets the result of the write and is called even when that failed; only a failed
    // open skips it. Its own result decides success, and errno is read straight afterwards.
    if (done) done = output_close(file.get(), output_write(file.get(), bytes.data(), bytes.size()));
    if (!done) error = path + ": " + failure_reason(errno);
    return done;
}

std::string failure_reason(int error) {
    switch (error) {
        case ENOENT:
            // Worded for writing: a missing file would simply be created, so what is missing is a
            // folder on the way to it.
            return "the folder does not exist";
        case ENOTDIR:
            return "a part of the path is not a folder";
        case EISDIR:
            return "it is a folder";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "the file system is read-only";
        case ENOSPC:
            return "the disk is full";
        case EFBIG:
            return "the file is too large (a file size limit)";
        case ENOMEM:
            return "out of memory";
        case ENAMETOOLONG:
            return "the name is too long";
        default:
            return std::strerror(error);
    }
}

// Does nothing outside Windows. Call it before the first byte passes, as it does not undo a
// translation already made; calling it again, as a save to "-" does, changes nothing.
void binary_standard_streams() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}
