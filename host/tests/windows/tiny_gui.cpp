// A stand-in GUI program that carries the host's Windows resources, so that
// the resource script is checked by a real link without the WebView2 shell.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
