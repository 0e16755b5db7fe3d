#pragma once
// The main window: runs the engine's view as its child content, registers
// the plug-ins and shows itself once the application has drawn its first
// frame.

#include "molvaro_engine.h"
#include "win32_window.h"

#include <string>
#include <vector>

// What the engine is started with, as the host gives it.
struct EngineSettings {
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::string entryName;  // empty: the library's default entry
    std::vector<std::string> entryArguments;
};

class HostWindow : public Win32Window {
public:
    explicit HostWindow(EngineSettings settings);
    ~HostWindow() override;

protected:
    bool onCreate() override;
    void onDestroy() override;
    LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;

private:
    void _releaseController();

    EngineSettings _settings;
    MolvaroViewControllerRef _controller = nullptr;  // owns the engine and the view
};
