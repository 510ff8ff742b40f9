// The launcher's Windows entry point. As a GUI-subsystem program it opens no console window;
// the runtime has already split the command line into __argc and __argv.
#define WIN32_LEAN_AND_MEAN
#include <stdlib.h>
#include <windows.h>

#include "launcher.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return runLauncher(__argc, __argv); }
