// The launcher: changes to a directory, then starts a program there without waiting for it, or
// runs words through the command interpreter and passes its exit status on.
#pragma once

#include "runtime.h"

// Runs one launch for the argument vector `argv` (element 0 is the launcher's own name) and
// returns the launcher's exit status. Returns only when the launcher does not end inside the
// runtime's program start. The arguments are wide on Windows, bytes on Linux
// (runtime::NativeChar).
int runLauncher(int argc, runtime::NativeChar** argv);
