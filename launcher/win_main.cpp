// The launcher's Windows entry point. As a GUI-subsystem program it opens no console window.
// Built with -municode: the runtime has already split the wide command line into __argc and
// __wargv, so no argument passes through the ANSI code page.
#define WIN32_LEAN_AND_MEAN
#include <stdlib.h>
#include <windows.h>

#include "launcher.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    if (__wargv == nullptr) return 1;
    return runLauncher(__argc, __wargv);
}
