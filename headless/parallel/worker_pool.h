// Running independent pieces of work on several threads. Workers are started for one call and
// joined before it returns; the calling thread is always worker 0 and takes part. On Windows the
// toolchain's thread model has no std::thread, so Win32 threads are used there.
#pragma once

#include <cstddef>
#include <functional>

// How many threads "one per core" means: the cores this process may run on (so a process held to
// two cores by taskset gets two), at least 1.
unsigned available_cores();

// threads as asked, with 0 meaning one per core.
unsigned resolve_threads(unsigned threads);

// Calls task(worker, begin, end) on ranges that together cover [0, count) exactly once, on up to
// threads workers (worker in [0, threads)). Ranges of grain indices (the last may be shorter) are
// handed out in turn to whichever worker is free, so which worker runs which range varies from
// run to run: results must depend on the indices alone. With threads <= 1, or when count fits in
// one range, everything runs on the calling thread. When a task throws, no further ranges are
// started and one of the exceptions is thrown again on the calling thread once every worker has
// stopped. A worker that cannot be started leaves its share to the others.
void parallel_for(size_t count, size_t grain, unsigned threads,
                  const std::function<void(unsigned worker, size_t begin, size_t end)> &task);
