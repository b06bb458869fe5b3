// Every block of storage the plugin uses comes from here, so that tests can link a failing
// allocator in place of allocation.cpp and make each request fail in turn.
#ifndef KORVANI_CAPTURE_ALLOCATION_H
#define KORVANI_CAPTURE_ALLOCATION_H

#include <stddef.h>

// Zero-filled storage for count items of size bytes, or null when none can be had
// (also when count * size would overflow). A request for zero items is not a failure.
void *plugin_allocate(size_t count, size_t size);
void plugin_release(void *block);

#endif
