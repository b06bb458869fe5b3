/*
 * Makes a uniquely named folder under the system's temporary one and removes it with its contents
 * on destruction. create has to succeed before file is called, since file builds its paths on
 * folder_. Both register what they name with an InterruptCleanup, kept in cleanups_ for as long as
 * the object lives.
 */
#include "headless/program/scratch_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

bool ScratchFolder::create(std::string &error) {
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
        if (fs::create_directory(candidate, code)) folder_ = candidate.string();
        // A folder that already exists gives false without an error code, so the loop goes on to
        // the next number; a real error ends it.
        if (code) break;
    }
    if (folder_.empty()) {
        error = "cannot make a folder in " + base.string() +
                (code ? ": " + code.message() : std::string());
        return false;
    }
#else
    // mkdtemp replaces the six X in place, so it needs a writable string, which afterwards holds
    // the real path.
    std::string pattern = (base / "ac2milkshape-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error = "cannot make a folder in " + base.string() + ": " + std::strerror(errno);
        return false;
    }
    folder_ = pattern;
#endif
    cleanups_.push_back(std::make_unique<InterruptCleanup>(std::vector<std::string>{},
                                                           std::vector<std::string>{folder_}));
    return true;
}

// Only names and registers the file; creating it is left to the caller.
std::string ScratchFolder::file(const std::string &name) {
    const std::string path = (fs::path(folder_) / name).string();
    std::vector<std::string> files = temporary_files_for(path);
    files.push_back(path);
    cleanups_.push_back(std::make_unique<InterruptCleanup>(files, std::vector<std::string>{}));
    return path;
}

ScratchFolder::~ScratchFolder() {
    if (folder_.empty()) return;
    // With an error code remove_all reports failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}
