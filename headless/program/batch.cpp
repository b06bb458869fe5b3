#include "headless/program/batch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
#endif

namespace {

int rank(int status) {
    switch (status) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 3:
            return 3;
        case 4:
            return 4;
        default:
            return 2;
    }
}

// One input's conversion as the batch sees it.
struct Job {
    std::string input, output;
    int status = 0;
    std::string out, err;  // what its conversion printed, held until it is reported
};

#ifndef _WIN32

// Prints a finished job: its messages, then its result line (the summary on success).
void report(const Job &job, bool quiet) {
    std::fputs(job.err.c_str(), stderr);
    if (job.status == 0) {
        // The summary is the child's last line; the plugin's "Done." before it is implied.
        std::string out = job.out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        const size_t last = out.rfind('\n');
        if (!quiet && !out.empty())
            std::printf("%s\n", out.substr(last == std::string::npos ? 0 : last + 1).c_str());
    } else {
        std::fputs(job.out.c_str(), stdout);
        std::fflush(stdout);
        std::fprintf(stderr, "ac2milkshape: %s: not converted\n", job.input.c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
}

// This program, for the children: the running executable itself where the system says which.
std::string own_path(const char *argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(argv0) : self.string();
}

// The child's command line: the options that shape a conversion, then the one file.
std::vector<std::string> child_arguments(const Options &o, const std::string &self,
                                         const Job &job) {
    std::vector<std::string> a = {self};
    if (o.has_object) a.push_back("--object=" + o.object_name);
    if (o.use_command) a.push_back("--command");
    if (o.silent) a.push_back("--silent");
    if (!o.plugin_path.empty()) a.push_back("--plugin=" + o.plugin_path);
    if (o.strict) a.push_back("--strict");
    if (o.quiet) a.push_back("--quiet");
    if (o.verbose) a.push_back("--verbose");
    a.push_back("--output=" + job.output);
    a.push_back("--");
    a.push_back(job.input);
    return a;
}

struct Child {
    size_t job = 0;
    pid_t pid = -1;
    int out = -1, err = -1;  // read ends of its standard output and error
};

bool start_child(const Options &o, const std::string &self, Job &job, Child &child) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return false;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    std::vector<std::string> arguments = child_arguments(o, self, job);
    std::vector<char *> argv;
    for (std::string &a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int error =
        posix_spawnp(&child.pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (error != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        job.err =
            "ac2milkshape: cannot start a conversion: " + std::string(std::strerror(error)) + "\n";
        return false;
    }
    child.out = out_pipe[0];
    child.err = err_pipe[0];
    return true;
}

// Reads what is ready on one of a child's pipes; closes it at its end.
void drain(int &fd, std::string &into) {
    char block[65536];
    const ssize_t got = read(fd, block, sizeof block);
    if (got > 0) {
        into.append(block, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
    }
}

int finish_child(const Child &child, Job &job) {
    int wait_status = 0;
    while (waitpid(child.pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    job.err += "ac2milkshape: " + job.input + ": the conversion ended on signal " +
               std::to_string(WTERMSIG(wait_status)) + "\n";
    return 1;
}

int run_children(const Options &options, const char *argv0, std::vector<Job> &jobs) {
    const std::string self = own_path(argv0);
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    size_t at_once = options.jobs > 0 ? static_cast<size_t>(options.jobs)
                                      : static_cast<size_t>(cores > 0 ? cores : 1);
    std::vector<Child> running;
    std::vector<bool> finished(jobs.size(), false);
    size_t next_start = 0, next_report = 0;
    int worst = 0;
    while (next_report < jobs.size()) {
        while (running.size() < at_once && next_start < jobs.size()) {
            Child child;
            child.job = next_start;
            if (start_child(options, self, jobs[next_start], child)) {
                running.push_back(child);
            } else {
                jobs[next_start].status = 1;
                finished[next_start] = true;
            }
            ++next_start;
        }
        std::vector<pollfd> fds;
        for (const Child &c : running)
            for (int fd : {c.out, c.err})
                if (fd >= 0) fds.push_back({fd, POLLIN, 0});
        if (!fds.empty() && poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        for (size_t i = 0; i < running.size();) {
            Child &c = running[i];
            Job &job = jobs[c.job];
            for (const pollfd &p : fds) {
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                if (p.fd == c.out && c.out >= 0) drain(c.out, job.out);
                if (p.fd == c.err && c.err >= 0) drain(c.err, job.err);
            }
            if (c.out < 0 && c.err < 0) {
                job.status = finish_child(c, job);
                finished[c.job] = true;
                running.erase(running.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        for (; next_report < jobs.size() && finished[next_report]; ++next_report) {
            report(jobs[next_report], options.quiet);
            worst = more_serious(worst, jobs[next_report].status);
        }
    }
    return worst;
}

#endif

}  // namespace

int more_serious(int a, int b) {
    return rank(b) > rank(a) ? b : a;
}

int run_batch(const Options &options, const char *argv0,
              const std::function<int(const Options &)> &convert_one) {
    std::error_code error;
    std::filesystem::create_directories(options.output_dir, error);
    if (error) {
        std::fprintf(stderr, "ac2milkshape: cannot make the folder %s: %s\n",
                     options.output_dir.c_str(), error.message().c_str());
        return 1;
    }
    std::vector<Job> jobs;
    for (const std::string &input : options.inputs) {
        Job job;
        job.input = input;
        job.output = batch_output_path(options.output_dir, input);
        jobs.push_back(std::move(job));
    }
#ifndef _WIN32
    (void)convert_one;
    int worst = run_children(options, argv0, jobs);
#else
    (void)argv0;
    int worst = 0;
    for (Job &job : jobs) {
        Options single = options;
        single.output_dir.clear();
        single.input = job.input;
        single.inputs = {job.input};
        single.output = job.output;
        job.status = convert_one(single);
        worst = more_serious(worst, job.status);
        if (job.status != 0)
            std::fprintf(stderr, "ac2milkshape: %s: not converted\n", job.input.c_str());
    }
#endif
    size_t failed = 0;
    for (const Job &job : jobs) failed += job.status != 0;
    if (failed > 0)
        std::fprintf(stderr, "ac2milkshape: %s of %s files converted\n",
                     std::to_string(jobs.size() - failed).c_str(),
                     std::to_string(jobs.size()).c_str());
    return worst;
}
