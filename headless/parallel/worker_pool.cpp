/*
 * Splits a count of items into ranges and runs a task over them on several threads. The workers
 * share one Work on the caller's stack and draw ranges from its counter, so a fast worker simply
 * takes more of them. parallel_for is itself worker 0 and returns only after the others have
 * ended, which keeps Work and the task alive for as long as they are used.
 */
#include "headless/parallel/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>

#include <thread>
#endif

namespace {

// What the workers of one parallel_for share.
struct Work {
    size_t count;
    size_t grain;
    const std::function<void(unsigned, size_t, size_t)> *task;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> errors;  // one slot per worker, so no lock is needed
};

void run_worker(Work &work, unsigned worker) {
    try {
        while (!work.failed.load(std::memory_order_relaxed)) {
            // Each fetch_add hands out a different start, so no range runs twice. With count 10
            // and grain 4 the ranges are 0-4, 4-8 and 8-10, end excluded. Relaxed order is enough
            // because starting and joining the threads orders the other data.
            const size_t begin = work.next.fetch_add(work.grain, std::memory_order_relaxed);
            if (begin >= work.count) break;
            (*work.task)(worker, begin, std::min(work.count, begin + work.grain));
        }
    } catch (...) {
        // An exception that left a thread would end the program, so it is kept for the caller. The
        // flag stops the workers from drawing further ranges, but those already running go on to
        // their end.
        work.errors[worker] = std::current_exception();
        work.failed.store(true, std::memory_order_relaxed);
    }
}

struct WorkerStart {
    Work *work;
    unsigned worker;
};

#ifdef _WIN32
DWORD WINAPI worker_entry(LPVOID argument) {
    const WorkerStart *start = static_cast<const WorkerStart *>(argument);
    run_worker(*start->work, start->worker);
    return 0;
}
#endif

}  // namespace

unsigned available_cores() {
#ifdef _WIN32
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask) {
        unsigned cores = 0;
        // Each step clears the lowest set bit, so the loop turns once per allowed core: binary
        // 1011 gives 3.
        for (; process_mask; process_mask &= process_mask - 1) ++cores;
        return cores;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1;
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int cores = CPU_COUNT(&set);
        if (cores > 0) return static_cast<unsigned>(cores);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
#endif
}

unsigned resolve_threads(unsigned threads) {
    return threads == 0 ? available_cores() : threads;
}

void parallel_for(size_t count, size_t grain, unsigned threads,
                  const std::function<void(unsigned worker, size_t begin, size_t end)> &task) {
    if (count == 0) return;
    grain = std::max<size_t>(grain, 1);
    // Rounds up without the sum count + grain - 1, which could overflow: 10 items with grain 4
    // make 9 / 4 + 1 = 3 ranges. A count of 0 would wrap here, hence the early return.
    const size_t ranges = (count - 1) / grain + 1;
    // Threads beyond the number of ranges would find no work; a request for 0 counts as 1.
    threads = static_cast<unsigned>(std::min<size_t>(std::max(threads, 1u), ranges));
    // A single thread gets everything in one call, so a task must accept ranges longer than grain.
    if (threads == 1) return task(0, 0, count);

    Work work;
    work.count = count;
    work.grain = grain;
    work.task = &task;
    work.errors.resize(threads);
    // Sized in full before addresses are taken, since the threads keep pointers into it.
    std::vector<WorkerStart> starts(threads);
    for (unsigned w = 0; w < threads; ++w) starts[w] = WorkerStart{&work, w};
#ifdef _WIN32
    std::vector<HANDLE> handles;
    handles.reserve(threads);
    for (unsigned w = 1; w < threads; ++w) {
        HANDLE handle = CreateThread(nullptr, 0, worker_entry, &starts[w], 0, nullptr);
        if (handle) handles.push_back(handle);
    }
    run_worker(work, 0);
    for (HANDLE handle : handles) {
        WaitForSingleObject(handle, INFINITE);
        CloseHandle(handle);
    }
#else
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned w = 1; w < threads; ++w) {
        try {
            // std::ref is needed because a thread copies its arguments, and Work cannot be copied.
            workers.emplace_back(run_worker, std::ref(work), w);
        } catch (...) {  // no thread or no memory for one: the workers started do its share
            break;
        }
    }
    // The calling thread draws ranges until none is left, so the work gets done even if no thread
    // could be started.
    run_worker(work, 0);
    for (std::thread &worker : workers) worker.join();
#endif
    // Read only after all workers have ended. If several failed, the lowest-numbered worker's
    // exception is thrown and the others are dropped.
    for (const std::exception_ptr &error : work.errors)
        if (error) std::rethrow_exception(error);
}
