#include "headless/loader/plugin_loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

const char kPluginFileName[] = "KorvaniMilkshapeExport.p";

namespace {

#ifdef _WIN32
const char kSeparator = '\\';
const char *const kSeparators = "\\/";
#else
const char kSeparator = '/';
const char *const kSeparators = "/";
#endif

// An entry point of the module, or null when it has none of that name.
void (*find_entry(void *handle, const char *name))() {
#ifdef _WIN32
    // FARPROC is the generic function pointer; void (*)() converts to any other without a warning.
    return reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return reinterpret_cast<void (*)()>(dlsym(handle, name));
#endif
}

void close_module(void *handle) {
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

#ifdef _WIN32
std::string system_message(DWORD code) {
    char *text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "error " + std::to_string(code);
    // Some texts stand the file in as "%1"; the caller names the file already.
    for (size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1", at))
        message.replace(at, 2, "the file");
    return message;
}

// LoadLibraryA searches the library path for a relative name, and wants backslashes; an absolute
// path avoids both.
std::string absolute_path(const std::string &path) {
    std::string file = path;
    for (char &c : file)
        if (c == '/') c = '\\';
    const DWORD needed = GetFullPathNameA(file.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return file;
    std::string full(needed, '\0');
    const DWORD length = GetFullPathNameA(file.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return file;
    full.resize(length);
    return full;
}
#endif

// Opens the module; returns null and sets why on failure.
void *open_module(const std::string &path, std::string &why) {
#ifdef _WIN32
    // No error box may wait for a click in a headless host.
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    HMODULE module = LoadLibraryA(absolute_path(path).c_str());
    const DWORD code = GetLastError();
    SetThreadErrorMode(old_mode, nullptr);
    if (!module) why = system_message(code);
    return module;
#else
    // dlopen searches the library path for a name without a slash; the host means a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *text = dlerror();
        why = text ? text : "unknown error";
        // The text usually starts with the file name, which the caller gives already.
        if (why.rfind(file + ": ", 0) == 0) why.erase(0, file.size() + 2);
    }
    return handle;
#endif
}

std::string program_path(const char *argv0) {
    std::string buffer(256, '\0');
    // The path may be longer than any fixed buffer; grow until it fits, within reason.
    while (buffer.size() <= 65536) {
#ifdef _WIN32
        const DWORD length =
            GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) break;
        const size_t used = length;
#else
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0) break;
        const size_t used = static_cast<size_t>(length);
#endif
        if (used < buffer.size()) {
            buffer.resize(used);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
    return argv0 ? argv0 : "";
}

std::string folder_of(const std::string &file) {
    const size_t slash = file.find_last_of(kSeparators);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? file.substr(0, 1) : file.substr(0, slash);
}

std::string join(const std::string &folder, const std::string &name) {
    const bool ends_with_separator =
        !folder.empty() && std::string(kSeparators).find(folder.back()) != std::string::npos;
    return ends_with_separator ? folder + name : folder + kSeparator + name;
}

bool is_file(const std::string &path) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

}  // namespace

bool load_plugin(const std::string &path, LoadedPlugin &plugin, std::string &error) {
    plugin = LoadedPlugin{};
    const std::string subject = "cannot load the plugin \"" + path + "\": ";
    if (path.empty()) {
        error = "cannot load the plugin: no file name given";
        return false;
    }
    std::string why;
    void *handle = open_module(path, why);
    if (!handle) {
        error = subject + why;
        return false;
    }
    const char *const names[] = {"AC3DPluginInit", "AC3DPluginExit", "AC3DPluginAbout"};
    void (*entries[3])() = {};
    for (int i = 0; i < 3; ++i) {
        entries[i] = find_entry(handle, names[i]);
        if (!entries[i]) {
            close_module(handle);
            error = subject + "it has no entry point " + names[i] + ", so it is not an AC3D plugin";
            return false;
        }
    }
    plugin.handle = handle;
    plugin.init = reinterpret_cast<int (*)()>(entries[0]);
    plugin.exit = reinterpret_cast<int (*)()>(entries[1]);
    plugin.about = reinterpret_cast<char *(*)()>(entries[2]);
    return true;
}

void unload_plugin(LoadedPlugin &plugin) {
    if (plugin.handle) close_module(plugin.handle);
    plugin = LoadedPlugin{};
}

std::string plugin_path_for_program(const std::string &program_file) {
    const std::string folder = folder_of(program_file);
    const std::string beside = join(folder, kPluginFileName);
    if (is_file(beside)) return beside;
    std::string installed = folder;
    for (const char *part : {"..", "lib", "korvani-milkshape", kPluginFileName})
        installed = join(installed, part);
    return is_file(installed) ? installed : beside;
}

std::string default_plugin_path(const char *argv0) {
    return plugin_path_for_program(program_path(argv0));
}
