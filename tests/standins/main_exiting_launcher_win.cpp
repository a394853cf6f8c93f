// A stand-in for a launcher build that cannot start (never shipped): it carries the
// launcher's version block, so the update worker takes it for a launcher, and ends at once
// without a window.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 3; }
