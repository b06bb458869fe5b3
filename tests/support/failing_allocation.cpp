/*
 * Serves the plugin's allocations from calloc and free while one shared probe counts them, so a
 * test can refuse a chosen request and see how many blocks are still live.
 */
#include "tests/support/failing_allocation.h"

#include <cstdlib>

#include "capture/allocation.h"

AllocationProbe &allocation_probe() {
    static AllocationProbe probe;
    return probe;
}

void reset_allocation_probe(long fail_at) {
    allocation_probe() = AllocationProbe{};
    allocation_probe().fail_at = fail_at;
}

void *plugin_allocate(size_t count, size_t size) {
    AllocationProbe &probe = allocation_probe();
    // The count goes up on a refusal too, so requests after fail_at succeed again.
    if (probe.requests++ == probe.fail_at) return nullptr;
    void *block = std::calloc(count ? count : 1, size ? size : 1);
    if (block) probe.live_blocks++;
    return block;
}

void plugin_release(void *block) {
    if (!block) return;
    allocation_probe().live_blocks--;
    std::free(block);
}
