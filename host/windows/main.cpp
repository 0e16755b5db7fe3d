// The Windows host: prepares the process (console, COM), creates the main
// window and starts the application library in it through the engine, then
// runs the message loop until the window is closed. Exit code 0 after a
// normal run, 1 when the window or the engine cannot be created.

#include "host_window.h"
#include "utils.h"

#include <windows.h>

#include <objbase.h>

#include <memory>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
    // Libraries loaded later (the application library, the toolkit's
    // plug-ins and what they need) come from the program's folder or the
    // system's, never from the working directory or the search path.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // Started from a console, the output goes there; from the desktop, only
    // a debugger gets a console of its own.
    if (::AttachConsole(ATTACH_PARENT_PROCESS))
        reopenStandardStreams();
    else if (::IsDebuggerPresent())
        createAndAttachConsole();
    // Without COM the program still runs; the system file dialogs need it
    // and start it for themselves.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // The delivered folder: `data` next to the executable; the engine
    // resolves these paths from the executable's folder.
    EngineSettings settings{"data\\assets", "data\\icudtl.dat", "data\\app.so", {}, commandLineArguments()};
    auto window = std::make_unique<HostWindow>(std::move(settings));
    if (!window->create(L"Molvaro Institutions", {10, 10}, {1366, 864})) {
        window.reset();
        return 1;
    }
    window->setQuitOnClose(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    if (SUCCEEDED(com)) ::CoUninitialize();
    window.reset();
    return 0;
}
