/* A stand-in for the desktop window manager's library, loaded from the
 * executable's folder under wine: records the window attributes the host
 * sets in the report file named by MOLVARO_STANDIN_REPORT. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

__declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    (void)window;
    const char *path = getenv("MOLVARO_STANDIN_REPORT");
    FILE *file = path ? fopen(path, "ab") : NULL;
    if (!file) return S_OK;
    fprintf(file, "dwm attribute=%lu size=%lu value=%d\n", attribute, size,
            size == sizeof(BOOL) ? *(const BOOL *)value : -1);
    fclose(file);
    return S_OK;
}
