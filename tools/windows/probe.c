/* A small Windows tool for tools/windows/check.sh, run under wine beside the
 * program: reads the state of the program's main window as Windows sees it
 * and sends it what the system would.
 *   probe window         the main window and its view, one line: host=<handle>
 *                        rect=x,y,w,h visible=0|1 view_child=0|1
 *                        view_visible=0|1 view_fills=0|1 active=0|1 focus_in_view=0|1
 *   probe switch         another window takes the foreground for a moment,
 *                        then the main window gets it back (as a user
 *                        clicks elsewhere and back); then as `window`
 *   probe size W H       makes the main window W x H pixels (outer size)
 *   probe theme          broadcasts the light/dark application mode change
 *   probe close          asks the main window to close, as its close box does
 * Exit code 0 when the window was found, 1 when not. */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

static const wchar_t title[] = L"Molvaro Institutions";
static const wchar_t windowClass[] = L"MolvaroInstitutionsWindow";

static int window_state(HWND host) {
    RECT frame;
    GetWindowRect(host, &frame);
    HWND view = GetWindow(host, GW_CHILD);
    const LONG_PTR style = view ? GetWindowLongPtrW(view, GWL_STYLE) : 0;
    RECT client = {0}, area = {0};
    GetClientRect(host, &client);
    if (view) GetClientRect(view, &area);
    GUITHREADINFO thread;
    memset(&thread, 0, sizeof(thread));
    thread.cbSize = sizeof(thread);
    GetGUIThreadInfo(GetWindowThreadProcessId(host, NULL), &thread);
    const int focusInView = view && thread.hwndFocus && (thread.hwndFocus == view || IsChild(view, thread.hwndFocus));
    printf("host=%p rect=%ld,%ld,%ld,%ld visible=%d view_child=%d view_visible=%d view_fills=%d active=%d "
           "focus_in_view=%d\n",
           (void *)host, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, IsWindowVisible(host) ? 1 : 0,
           view && (style & WS_CHILD) && !(style & WS_POPUP) && GetAncestor(view, GA_PARENT) == host ? 1 : 0,
           view && IsWindowVisible(view) ? 1 : 0,
           view && area.right == client.right && area.bottom == client.bottom ? 1 : 0,
           thread.hwndActive == host ? 1 : 0, focusInView);
    return 0;
}

/* Handles this tool's own window messages for `milliseconds`. */
static void pump(DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    while (GetTickCount() < end) {
        MSG message;
        while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(20);
    }
}

int wmain(int argc, wchar_t **argv) {
    if (argc < 2) return 2;
    HWND host = FindWindowW(windowClass, title);
    if (wcscmp(argv[1], L"theme") == 0) {
        DWORD_PTR answer;
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, (LPARAM)L"ImmersiveColorSet", SMTO_ABORTIFHUNG,
                            5000, &answer);
        return 0;
    }
    if (!host) {
        printf("no window\n");
        return 1;
    }
    if (wcscmp(argv[1], L"window") == 0) return window_state(host);
    if (wcscmp(argv[1], L"switch") == 0) {
        HWND other = CreateWindowExW(0, L"STATIC", L"Elsewhere", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200,
                                     NULL, NULL, NULL, NULL);
        SetForegroundWindow(other);
        pump(500);
        DestroyWindow(other);
        SetForegroundWindow(host);
        pump(1000);
        return window_state(host);
    }
    if (wcscmp(argv[1], L"size") == 0 && argc == 4)
        return SetWindowPos(host, NULL, 0, 0, _wtoi(argv[2]), _wtoi(argv[3]), SWP_NOMOVE | SWP_NOZORDER) ? 0 : 1;
    if (wcscmp(argv[1], L"close") == 0) return PostMessageW(host, WM_CLOSE, 0, 0) ? 0 : 1;
    return 2;
}
