#pragma once
// A top-level Win32 window with one child content window that fills its
// client area. Sizes and places are given in logical pixels (96 dots per
// inch) and scaled to the monitor the window opens on. The title bar follows
// the system's light or dark application theme.

#include <windows.h>

#include <string>

class Win32Window {
public:
    struct Point {
        unsigned x, y;
    };
    struct Size {
        unsigned width, height;
    };

    Win32Window();
    virtual ~Win32Window();

    // Creates the window, hidden, and then its content (onCreate). False when
    // either cannot be created.
    bool create(const std::wstring &title, Point origin, Size size);
    bool show();
    // Runs onDestroy and destroys the window.
    void release();

    // Makes `content` a child filling the client area, with the focus.
    void setChildContent(HWND content);
    // When set, destroying the window ends the thread's message loop.
    void setQuitOnClose(bool quitOnClose);
    HWND handle() const { return _window; }
    RECT clientArea() const;

protected:
    virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool onCreate();
    virtual void onDestroy();

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static void applyTheme(HWND window);

    HWND _window = nullptr;
    HWND _childContent = nullptr;
    bool _quitOnClose = false;
};
