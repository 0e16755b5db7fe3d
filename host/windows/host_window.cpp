/*
 * Embeds the engine's view in a Win32 window. The base class's create calls onCreate, which builds
 * the engine, controller and view from the stored settings, registers the plug-ins and attaches
 * the view as child content; the first-frame callback then shows the window. While the controller
 * exists, messageHandler offers messages to it before the base class. `_controller` is the shared
 * state: null means there is no engine to talk to.
 */
#include "host_window.h"

#include "molvaro_plugins.h"

#include <utility>

HostWindow::HostWindow(EngineSettings settings) : _settings(std::move(settings)) {}

// When the base destructor calls onDestroy, this class's override is no longer reachable, so the
// controller has to be released here.
HostWindow::~HostWindow() { _releaseController(); }

void HostWindow::_releaseController() {
    // The member is already null when the destroy call begins, so messages arriving during
    // teardown skip the controller.
    MolvaroViewControllerDestroy(std::exchange(_controller, nullptr));
}

bool HostWindow::onCreate() {
    const RECT area = clientArea();
    std::vector<const char *> arguments;
    for (const auto &argument : _settings.entryArguments) arguments.push_back(argument.c_str());
    const MolvaroEngineSettings settings{_settings.assetsPath.c_str(), _settings.icuDataPath.c_str(),
                                         _settings.appLibraryPath.c_str(),
                                         _settings.entryName.empty() ? nullptr : _settings.entryName.c_str(),
                                         static_cast<int>(arguments.size()), arguments.data()};
    // The controller takes the engine and starts the application library in
    // a view the size of the client area.
    MolvaroEngineRef engine = MolvaroEngineCreate(&settings);
    if (!engine) return false;
    _controller = MolvaroViewControllerCreate(area.right - area.left, area.bottom - area.top, engine);
    if (!_controller) return false;
    MolvaroViewRef view = MolvaroViewControllerGetView(_controller);
    HWND content = view ? static_cast<HWND>(MolvaroViewGetNativeWindow(view)) : nullptr;
    if (!content) return false;

    MolvaroFileDialogPluginRegister(MolvaroEngineGetPluginRegistrar(engine, MOLVARO_FILE_DIALOG_PLUGIN));
    MolvaroUrlLauncherPluginRegister(MolvaroEngineGetPluginRegistrar(engine, MOLVARO_URL_LAUNCHER_PLUGIN));

    setChildContent(content);
    // Hidden until the application has drawn; the forced redraw makes a frame
    // follow even when it drew before the callback was set.
    MolvaroEngineSetNextFrameCallback(engine, [](void *self) { static_cast<HostWindow *>(self)->show(); }, this);
    MolvaroViewControllerForceRedraw(_controller);
    return true;
}

void HostWindow::onDestroy() {
    _releaseController();
    Win32Window::onDestroy();
}

LRESULT HostWindow::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // A true return ends the handling, so the base class sees only the messages the controller
    // leaves.
    if (_controller) {
        intptr_t result = 0;
        if (MolvaroViewControllerHandleTopLevelWindowProc(_controller, window, message, wparam, lparam, &result))
            return result;
    }
    if (message == WM_FONTCHANGE && _controller)
        MolvaroEngineReloadSystemFonts(MolvaroViewControllerGetEngine(_controller));
    return Win32Window::messageHandler(window, message, wparam, lparam);
}
