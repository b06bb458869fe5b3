/*
 * Times each step of a conversion and, outside Windows, draws a status line from a second thread.
 * Progress::step closes the running step's interval, opens the next one and passes the step on
 * through show to Shared, which the painter thread reads under its mutex. The timing fields stay
 * outside that mutex because the painter does not touch them. The destructor sets done, wakes the
 * painter and joins it; the painter wipes the line on its way out.
 */
#include "headless/program/progress.h"

#include <cstdio>

#ifndef _WIN32
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#ifndef _WIN32

namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);  // short conversions show nothing
constexpr auto kRefresh = std::chrono::milliseconds(250);

const char *step_name(Step step) {
    switch (step) {
        case Step::reading:
            return "reading";
        case Step::converting:
            return "converting";
        case Step::saving:
            return "saving";
    }
    return "";
}

}  // namespace

struct Progress::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::string name;
    Step step = Step::reading;
    bool visible = false, hidden = false, done = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::thread painter;

    void wipe() {  // with mutex held
        if (!visible) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        visible = false;
    }

    void paint() {
        std::unique_lock lock(mutex);
        // Waiting on done instead of sleeping lets a conversion of 0.3 s end without delay.
        // Nothing is drawn by then, so there is nothing to wipe.
        if (wake.wait_for(lock, kQuietStart, [&] { return done; })) return;
        while (!done) {
            if (!hidden) {
                const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::steady_clock::now() - start);
                std::fprintf(stderr, "\r\033[Kac2milkshape: %s: %s... %lld s", name.c_str(),
                             step_name(step), static_cast<long long>(elapsed.count()));
                std::fflush(stderr);
                visible = true;
            }
            // The wait releases the mutex, which lets step and hide in; a new step shows at the
            // next repaint, about 250 ms later at most.
            wake.wait_for(lock, kRefresh, [&] { return done; });
        }
        wipe();
    }
};

Progress::Progress(std::string name, bool enabled) : step_start_(std::chrono::steady_clock::now()) {
    if (!enabled) return;
    shared_ = std::make_shared<Shared>();
    shared_->name = std::move(name);
    // The name is set before the thread starts, so that write needs no lock.
    shared_->painter = std::thread([shared = shared_] { shared->paint(); });
}

Progress::~Progress() {
    if (!shared_) return;
    {
        std::lock_guard lock(shared_->mutex);
        // Set under the mutex, or the painter could test done, find it false and miss the wake-up
        // before it starts to wait.
        shared_->done = true;
    }
    shared_->wake.notify_all();
    shared_->painter.join();
}

void Progress::show(Step step) {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->step = step;
    shared_->hidden = false;
}

void Progress::hide() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->hidden = true;
    // Wiped under the same lock that set hidden, so the painter cannot redraw the line in between.
    shared_->wipe();
}

bool standard_error_is_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

#else  // Windows: timings only

struct Progress::Shared {};

Progress::Progress(std::string, bool) : step_start_(std::chrono::steady_clock::now()) {}
Progress::~Progress() = default;

void Progress::show(Step) {}
void Progress::hide() {}

bool standard_error_is_terminal() {
    return false;
}

#endif

void Progress::step(Step step) {
    const auto now = std::chrono::steady_clock::now();
    // Adds instead of assigning, so a step entered twice keeps its sum: 2 s and later 1 s more
    // give 3 s.
    seconds_[static_cast<int>(current_)] +=
        std::chrono::duration<double>(now - step_start_).count();
    step_start_ = now;
    current_ = step;
    show(step);
}

double Progress::seconds(Step step) const {
    double total = seconds_[static_cast<int>(step)];
    if (step == current_)
        total +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - step_start_).count();
    return total;
}
