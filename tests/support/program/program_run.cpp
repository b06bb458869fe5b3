/*
 * Runs a program in a child process and reports its output, its end and the time it took. The
 * constructor of RunningProgram forks and executes; streams without a file of their own go to
 * scratch files, which wait reads after the child is reaped. A failed start is kept in failure_
 * and comes back as the err of wait. run_program adds a launcher between the two, which passes the
 * program's status and peak memory back through a report file.
 */
#include "tests/support/program/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

namespace {

// A file for one of the child's output streams: unnamed, so nothing is left behind.
int scratch_file() {
    char name[] = "/tmp/korvani-program-run-XXXXXX";
    const int fd = mkostemp(name, O_CLOEXEC);
    if (fd >= 0) unlink(name);
    return fd;
}

std::string read_all(int fd) {
    std::string bytes;
    // The child wrote through a duplicate of this descriptor and shares its file offset, which now
    // stands at the end of the output.
    lseek(fd, 0, SEEK_SET);
    char block[65536];
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) bytes.append(block, static_cast<size_t>(got));
    close(fd);
    return bytes;
}

// This process's environment with the given variables set over it, as NAME=VALUE entries.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>> &changes) {
    std::vector<std::string> entries;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // An inherited entry is dropped when its name is changed, as a name listed twice would
        // leave open which value the program sees.
        if (std::none_of(changes.begin(), changes.end(),
                         [&](const auto &change) { return change.first == name; }))
            entries.push_back(text);
    }
    for (const auto &[name, value] : changes) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into the words themselves, so the vector has to outlive them unchanged. The
// null at the end is what execve stops at.
std::vector<char *> pointers_to(std::vector<std::string> &words) {
    std::vector<char *> pointers;
    for (std::string &word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

RunningProgram::RunningProgram(const std::string &program,
                               const std::vector<std::string> &arguments,
                               const ChildOptions &options) {
    if (options.output.empty()) out_ = scratch_file();
    if (options.error.empty()) err_ = scratch_file();
    if ((options.output.empty() && out_ < 0) || (options.error.empty() && err_ < 0)) {
        failure_ = "cannot make scratch files";
        return;
    }
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = environment_with(options.environment);
    // Built before the fork because the child must not allocate: another thread could have held
    // the heap's lock at that moment.
    const std::vector<char *> argv = pointers_to(words), envp = pointers_to(environment);

    std::fflush(nullptr);
    start_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
        // Only system calls from here to the program: the streams, the limit and the user.
        const int in = open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
        const int out =
            options.output.empty()
                ? out_
                : open(options.output.c_str(),
                       O_WRONLY | O_CREAT | O_CLOEXEC | (options.append ? O_APPEND : O_TRUNC),
                       0644);
        const int err =
            options.error.empty()
                ? err_
                : open(options.error.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // 126 marks a failed setup and 127 a failed execve. wait returns them like any exit
        // status, so a program that exits with these numbers itself looks the same.
        if (in < 0 || out < 0 || err < 0) _exit(126);
        // The copies made by dup2 do not inherit close-on-exec, so the program keeps its three
        // streams while the originals close.
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        // A negative limit means none. An ignored signal stays ignored across execve, so the
        // setting reaches the program.
        if (options.file_size_limit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            const rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                                  static_cast<rlim_t>(options.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        // The groups go first, since after setuid the process may lack the right to change them.
        // User 0 leaves the identity as it is.
        if (options.user != 0 &&
            (setgroups(0, nullptr) != 0 || setgid(options.user) != 0 || setuid(options.user) != 0))
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid_ < 0) failure_ = "cannot start a child process";
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0 && !reaped_) {
        // The wait after the kill collects the child, so it does not remain as a zombie.
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

bool RunningProgram::ended() {
    if (pid_ <= 0 || reaped_) return true;
    // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended.
    reaped_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return reaped_;
}

void RunningProgram::signal(int signal_number) {
    // Once the child is reaped its pid may belong to another process, so nothing is sent.
    if (pid_ > 0 && !reaped_) kill(pid_, signal_number);
}

ProgramRun RunningProgram::wait(double kill_after_seconds) {
    ProgramRun run;
    if (pid_ <= 0) {
        run.err = failure_;
        return run;
    }
    while (!ended()) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        if (!run.killed_at_limit && elapsed.count() > kill_after_seconds) {
            // The loop goes on after the kill until the child is reaped; only then is status_
            // valid.
            kill(pid_, SIGKILL);
            run.killed_at_limit = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // A child ended by SIGKILL gives exit_status -1 and signal 9; a normal exit gives its status
    // and signal 0.
    run.exit_status = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    run.signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    // read_all closes the descriptor, so the member becomes -1 and the destructor does not close
    // it again.
    if (out_ >= 0) run.out = read_all(std::exchange(out_, -1));
    if (err_ >= 0) run.err = read_all(std::exchange(err_, -1));
    return run;
}

ProgramRun run_program(const std::string &program, const std::vector<std::string> &arguments,
                       double kill_after_seconds) {
    char report_name[] = "/tmp/korvani-program-report-XXXXXX";
    const int report = mkstemp(report_name);
    if (report < 0) {
        ProgramRun run;
        run.err = "cannot make scratch files";
        return run;
    }
    close(report);

    std::vector<std::string> words = {report_name, std::to_string(kill_after_seconds), program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    RunningProgram launcher(KORVANI_RSS_LAUNCHER, words);
    // The launcher kills the program at the limit; this one only stops a launcher that hangs.
    ProgramRun run = launcher.wait(kill_after_seconds + 60);
    // Up to here the status is the launcher's own. The program's values replace it from the
    // report; if that is empty, the read stores nothing and exit_status stays -1.
    const bool launcher_ran = run.exit_status == 0;
    run.exit_status = -1;
    run.signal = 0;
    int killed = 0;
    std::ifstream(report_name) >> run.exit_status >> run.signal >> run.peak_rss_kb >> killed;
    run.killed_at_limit = killed != 0;
    std::remove(report_name);
    if (!launcher_ran) run.err += "(the launcher failed)\n";
    return run;
}
