// The start of a child process on Linux, shared by startFromPathAndExit, startFileAndExit and
// runThroughInterpreter.
#pragma once

#include <sys/types.h>

namespace runtime {

// Starts `program` with `arguments` as a child process and reports whether it is running: its
// process id once the program has been loaded, or -1 (errno set) when no attempt succeeded.
// With `searchPath`, a name without a slash is tried only in the directories of PATH, as
// startFromPathAndExit describes.
pid_t startProgram(const char* program, const char* const* arguments, bool searchPath);

}  // namespace runtime
