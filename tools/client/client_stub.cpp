// Corvel.exe and uninstal.exe of the sample client package: programs that
// carry the client's version information and end at once.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
