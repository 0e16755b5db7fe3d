/*
 * Wraps one top-level window in an object whose virtual methods receive its life events and
 * messages. create registers the shared window class on first use, makes the hidden window and
 * calls onCreate. The object's pointer travels through the creation parameters into the window's
 * user data, where windowProcedure finds it again for later messages. Teardown can begin in
 * release, in the destructor or with WM_DESTROY; these paths meet in release, so onDestroy may run
 * more than once for one window.
 */
#include "win32_window.h"

#include "molvaro_engine.h"
#include "resource.h"

#include <dwmapi.h>

#include <cwchar>

namespace {

constexpr const wchar_t windowClassName[] = L"MolvaroInstitutionsWindow";
// The dark title bar attribute; older SDK headers lack its name. Windows 10
// before its 20H1 update knows it under the number 19 only.
constexpr DWORD darkModeAttribute = 20;        // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr DWORD darkModeAttributeBefore20H1 = 19;

// Process-wide: how many window objects exist, and whether the window class
// is registered (it is unregistered when the last window goes).
int activeWindowCount = 0;
bool classRegistered = false;

// Fractions are cut off: at scale 1.25 a width of 1366 gives 1707.5 and becomes 1707.
int scaled(unsigned value, double scale) { return static_cast<int>(value * scale); }

// The frame and caption follow the monitor's DPI on systems that know how.
void enableNonClientDpiScaling(HWND window) {
    // Only the system folder's copy, never one placed beside the program.
    HMODULE user32 = ::LoadLibraryExW(L"User32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!user32) return;
    using Enable = BOOL(WINAPI *)(HWND);
    // Looked up at run time, so the program also starts where User32 lacks the function.
    if (auto enable = reinterpret_cast<Enable>(
            reinterpret_cast<void *>(::GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    ::FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window() { ++activeWindowCount; }

Win32Window::~Win32Window() {
    // The count drops before release, which compares it with zero to decide whether the window
    // class can go.
    --activeWindowCount;
    release();
}

bool Win32Window::create(const std::wstring &title, Point origin, Size size) {
    // An earlier window is dropped first, so create may be called again; onDestroy therefore also
    // runs before the first window exists.
    release();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (!classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
        windowClass.lpszClassName = windowClassName;
        ::RegisterClassW(&windowClass);
        classRegistered = true;
    }

    const POINT point{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    // 96 dots per inch is scale 1.0, and 120 gives 1.25. The monitor is chosen from the origin
    // before scaling.
    const double scale = MolvaroGetDpiForMonitor(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST)) / 96.0;
    // `this` comes back in WM_NCCREATE as lpCreateParams; `_window` is set there, before this call
    // returns.
    HWND window = ::CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                                    scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale),
                                    nullptr, nullptr, instance, this);
    if (!window) return false;
    applyTheme(window);
    return onCreate();
}

// ShowWindow reports whether the window was visible before, so showing a hidden window returns
// false.
bool Win32Window::show() { return ::ShowWindow(_window, SW_SHOWNORMAL); }

void Win32Window::release() {
    onDestroy();
    // DestroyWindow sends WM_DESTROY, whose handler clears `_window` and enters release again; the
    // null member keeps that inner call from destroying the window twice.
    if (_window) {
        ::DestroyWindow(_window);
        _window = nullptr;
    }
    if (activeWindowCount == 0 && classRegistered) {
        ::UnregisterClassW(windowClassName, nullptr);
        classRegistered = false;
    }
}

void Win32Window::setChildContent(HWND content) {
    _childContent = content;
    ::SetParent(content, _window);
    const RECT area = clientArea();
    ::MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    ::SetFocus(_childContent);
}

void Win32Window::setQuitOnClose(bool quitOnClose) { _quitOnClose = quitOnClose; }

RECT Win32Window::clientArea() const {
    // Callers get this zeroed rectangle if the query fails; otherwise left and top are 0, and
    // right and bottom are the width and height.
    RECT area{};
    ::GetClientRect(_window, &area);
    return area;
}

bool Win32Window::onCreate() { return true; }

void Win32Window::onDestroy() {}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->_window = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no pointer yet and take the
    // default handling.
    if (auto *self = reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->messageHandler(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        _window = nullptr;
        release();
        if (_quitOnClose) ::PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (_childContent) {
            const RECT area = clientArea();
            ::MoveWindow(_childContent, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Only when the window becomes active: giving the focus to a child
        // of an inactive window would activate it again.
        if (_childContent && LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam)) ::SetFocus(_childContent);
        return 0;
    case WM_DPICHANGED: {
        // The rectangle proposed by the system already suits the new DPI; a change of size brings
        // WM_SIZE, which refits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTheme(window);
        return 0;
    case WM_SETTINGCHANGE:
        // The system's light or dark application mode changed.
        if (lparam && std::wcscmp(reinterpret_cast<const wchar_t *>(lparam), L"ImmersiveColorSet") == 0)
            applyTheme(window);
        return ::DefWindowProcW(window, message, wparam, lparam);
    default:
        return ::DefWindowProcW(_window, message, wparam, lparam);
    }
}

void Win32Window::applyTheme(HWND window) {
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER,
                                          L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                          L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    if (status != ERROR_SUCCESS) return;  // the system's default title bar stays
    // The value is 1 for light applications and 0 for dark ones, so the test turns it round.
    const BOOL dark = lightTheme == 0;
    if (FAILED(::DwmSetWindowAttribute(window, darkModeAttribute, &dark, sizeof(dark))))
        ::DwmSetWindowAttribute(window, darkModeAttributeBefore20H1, &dark, sizeof(dark));
}
