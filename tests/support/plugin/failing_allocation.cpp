/*
 * Puts one shared probe in front of the plugin's allocator and the global operator new. Both ask
 * refuse before taking memory, so their requests can share one numbering, while live blocks are
 * counted for the plugin alone.
 */
#include "tests/support/plugin/failing_allocation.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "capture/allocation.h"

namespace {

// Counts a request of the given kind; true when it is the one that fails.
bool refuse(bool from_new) {
    AllocationProbe &probe = allocation_probe();
    // Requests left out here do not advance the number, so they cannot shift which request fails.
    if (!probe.counting || (from_new && !probe.counts_new)) return false;
    if (probe.requests++ != probe.fail_at) return false;
    probe.failed = true;
    return true;
}

}  // namespace

AllocationProbe &allocation_probe() {
    static AllocationProbe probe;  // constant-initialised, so ready for the first operator new
    return probe;
}

void reset_allocation_probe(long fail_at) {
    allocation_probe() = AllocationProbe{};
    allocation_probe().fail_at = fail_at;
}

void *plugin_allocate(size_t count, size_t size) {
    if (refuse(false)) return nullptr;
    void *block = std::calloc(count ? count : 1, size ? size : 1);
    if (block) allocation_probe().live_blocks++;
    return block;
}

void plugin_release(void *block) {
    if (!block) return;
    allocation_probe().live_blocks--;
    std::free(block);
}

void *operator new(size_t size) {
    AllocationProbe &probe = allocation_probe();
    // Recorded before refuse is asked, so refused and uncounted requests are included.
    probe.largest_new = std::max(probe.largest_new, size);
    if (refuse(true)) throw std::bad_alloc();
    // Memory comes from malloc because a new expression here would call this operator again.
    if (void *block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept {
    std::free(block);
}

void operator delete(void *block, size_t) noexcept {
    std::free(block);
}
