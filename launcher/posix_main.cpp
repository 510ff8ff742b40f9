// The launcher's entry point on POSIX, where the runtime hands the arguments straight to main,
// as bytes: they are what __argc and __wargv hold, wide, on Windows.
#include "launcher.h"

int main(int argc, char** argv) { return runLauncher(argc, argv); }
