/*
 * Keeps a process-wide table of file and folder names to delete when the program is interrupted.
 * InterruptCleanup objects put names into the table and take them out again, while the signal or
 * console handler walks it, removes what it finds and ends the process at once. The two sides meet
 * only in the atomic slots, so an interrupt cleans up just what was registered before it.
 */
#include "headless/output/interrupts.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "export/output_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Fixed slots that the handler reads without locking: a name is complete before its slot is
// published, and unpublished before it is freed. Its first byte says what it names.
constexpr int kSlots = 256;
constexpr char kFile = 'f', kFolder = 'd';
std::atomic<char *> g_names[kSlots];

static_assert(std::atomic<char *>::is_always_lock_free, "the handler reads names lock-free");

void remove_everything() {
    // rmdir and RemoveDirectoryA refuse a folder that still holds something, so a whole pass over
    // the files comes before the pass over the folders, whatever order the slots were filled in.
    for (bool folders : {false, true}) {
        for (std::atomic<char *> &slot : g_names) {
            const char *entry = slot.load();
            if (!entry || (entry[0] == kFolder) != folders) continue;
            const char *name = entry + 1;
#ifdef _WIN32
            if (folders)
                RemoveDirectoryA(name);
            else
                DeleteFileA(name);
#else
            if (folders)
                rmdir(name);
            else
                unlink(name);
#endif
        }
    }
}

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
    remove_everything();
    // As a POSIX shell reports a program ended by SIGINT (2) or SIGHUP (1), or SIGTERM (15).
    const UINT code = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130
                      : event == CTRL_CLOSE_EVENT                        ? 129
                                                                         : 143;
    TerminateProcess(GetCurrentProcess(), code);
    return TRUE;
}
#else
void on_signal(int signal_number) {
    remove_everything();
    // _exit runs no exit handlers and flushes no streams, neither of which is allowed inside a
    // signal handler. SIGINT is 2, so the status is then 130.
    _exit(128 + signal_number);
}
#endif

int publish(const std::string &name, bool folder) {
    // Two bytes more than the name: the kind in front and the null at the end. A file "ab" is
    // stored in 4 bytes as 'f', 'a', 'b', 0.
    char *copy = new char[name.size() + 2];
    copy[0] = folder ? kFolder : kFile;
    std::memcpy(copy + 1, name.c_str(), name.size() + 1);
    for (int i = 0; i < kSlots; ++i) {
        // Reset on each turn, because a failed exchange writes the slot's present value into it,
        // and the next comparison would then look for that value instead of an empty slot.
        char *empty = nullptr;
        if (g_names[i].compare_exchange_strong(empty, copy)) return i;
    }
    delete[] copy;
    return -1;  // more than the program ever names at once
}

}  // namespace

void install_interrupt_cleanup() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    for (int s : signals) sigaddset(&action.sa_mask, s);  // one clean-up at a time
    for (int s : signals) sigaction(s, &action, nullptr);
#endif
}

InterruptCleanup::InterruptCleanup(const std::vector<std::string> &files,
                                   const std::vector<std::string> &folders) {
    for (const std::string &file : files) slots_.push_back(publish(file, false));
    for (const std::string &folder : folders) slots_.push_back(publish(folder, true));
}

InterruptCleanup::~InterruptCleanup() {
    // A slot of -1 means that the table was full: that name was never registered, so there is
    // nothing to take out.
    for (int slot : slots_)
        if (slot >= 0) delete[] g_names[slot].exchange(nullptr);
}

std::vector<std::string> temporary_files_for(const std::string &output) {
    std::vector<std::string> names;
    char target[kOutputPathCapacity], temporary[kOutputPathCapacity];
    if (!output_target_path(output.c_str(), target, sizeof target)) return names;
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    // Lists a name for each attempt, since it is not known beforehand which one a save will take.
    // Removing a name that was never created merely fails, and the handler ignores that.
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt)
        if (output_temporary_path(target, process, attempt, temporary, sizeof temporary))
            names.push_back(temporary);
    return names;
}
