// A stand-in for the plugin's allocator that counts requests and live blocks, and can make the
// n-th request fail.
#pragma once

#include <cstddef>

struct AllocationProbe {
    long requests = 0;     // requests made since reset
    long live_blocks = 0;  // blocks handed out and not yet released
    long fail_at = -1;     // the request (from 0) that fails; -1 for none
};

AllocationProbe &allocation_probe();
void reset_allocation_probe(long fail_at = -1);
