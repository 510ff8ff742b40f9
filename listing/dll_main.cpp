// The DLL entry point of Velmora.dll: the library keeps no state, so there is nothing to set up
// or tear down for any reason it is called with.
#include "win32_subset.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
