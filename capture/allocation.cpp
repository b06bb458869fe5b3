#include "capture/allocation.h"

#include <stdlib.h>

void *plugin_allocate(size_t count, size_t size) {
    // calloc checks count * size for overflow; a zero-sized request still gets a unique block.
    return calloc(count ? count : 1, size ? size : 1);
}

void plugin_release(void *block) {
    free(block);
}
