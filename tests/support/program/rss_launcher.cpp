// rss_launcher REPORT SECONDS PROGRAM [ARGUMENT...]: runs PROGRAM and writes to the file REPORT
// "exit-status signal peak-rss-kb killed", killing it after SECONDS.
//
// A child's peak memory as the kernel reports it includes that of the process it was forked from
// (exec keeps the old image's high-water mark). Forked from this small launcher rather than from
// a test process that has held large inputs, the program's figure is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fputs("usage: rss_launcher REPORT SECONDS PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const double limit = std::atof(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execv(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    bool killed = false;
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (!killed && elapsed.count() > limit) {
            kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::FILE *report = std::fopen(argv[1], "w");
    if (!report) return 2;
    std::fprintf(report, "%d %d %ld %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                 WIFSIGNALED(status) ? WTERMSIG(status) : 0, usage.ru_maxrss, killed ? 1 : 0);
    return std::fclose(report) == 0 ? 0 : 2;
}
