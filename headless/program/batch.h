// A batch: every input converted to DIR/NAME.txt, each exactly as a single conversion of it
// would be. The host serves one current scene per process, so on POSIX each file is converted by
// a child process (this program, run with that one input), several at a time; each child's
// messages are held until it ends and printed in the order of the inputs, so that the lines of
// two files never mix. The Windows build converts the files one after another in-process.
#pragma once

#include <functional>

#include "headless/program/options.h"

// Runs options' batch and returns the most serious exit status met (4 over 3 over 1 over 0).
// convert_one runs a single conversion in this process (used where children are not).
int run_batch(const Options &options, const char *argv0,
              const std::function<int(const Options &)> &convert_one);

// The more serious of two exit statuses: 4 (no plugin) over 3 (input error) over 1 (the plugin
// said other than "Done.") over 0.
int more_serious(int a, int b);
