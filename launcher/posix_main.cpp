// The launcher's entry point on POSIX, where the runtime hands the arguments straight to main:
// they are what __argc and __argv hold on Windows.
#include "launcher.h"

int main(int argc, char** argv) { return runLauncher(argc, argv); }
