// The writer a user would write first: the same records, printed line by line with fprintf.
#pragma once

#include "host/ac_host.h"

// Captures object like the plugin does and writes the same file with fprintf and "%f".
// Its numbers follow the C library's rounding, so its bytes may differ in the last digit; it
// exists to be timed.
void plain_fprintf_save(const char *file_name, HostObject *object);
