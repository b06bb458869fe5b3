// The tests' allocation hook: it stands in for the plugin's allocator and for the global
// operator new, counts requests and the plugin's live blocks, can make the n-th request fail, and
// records the largest operator new request. Whoever links it gets both replacements.
#pragma once

#include <cstddef>

struct AllocationProbe {
    long requests = 0;        // requests counted since reset
    long live_blocks = 0;     // the plugin's blocks handed out and not yet released
    long fail_at = -1;        // the counted request (from 0) that fails; -1 for none
    bool failed = false;      // request fail_at came and was refused
    bool counting = true;     // requests are counted (and can fail) only while set
    bool counts_new = false;  // operator new's requests join the plugin's in one sequence
    size_t largest_new = 0;   // the largest operator new request since reset
};

AllocationProbe &allocation_probe();
void reset_allocation_probe(long fail_at = -1);
