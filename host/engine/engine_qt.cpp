// The UI engine over Qt Widgets: the view is a widget in which the
// application library's entry builds its content. Hosts reach it only
// through the plain C interface of molvaro_engine.h.

#define MOLVARO_ENGINE_BUILDING
#include "molvaro_engine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <QtGui/private/qfontdatabase_p.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

std::string text(const char *value) { return value ? std::string(value) : std::string(); }

// A path of the settings: relative ones are taken from the executable's
// folder, so a library in the working directory is never loaded by mistake.
QString resolved(const std::string &path) {
    const QString native = QDir::fromNativeSeparators(QString::fromStdString(path));
    if (native.isEmpty() || QDir::isAbsolutePath(native)) return native;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(native);
}

}  // namespace

struct MolvaroPluginRegistrar_ {
    MolvaroEngine_ *engine;
    std::string name;
};

struct MolvaroView_ {
    QPointer<QWidget> widget;
};

struct MolvaroEngine_ {
    std::string assets, icuData, appLibrary, entry;
    std::vector<std::string> arguments;

    // The engine makes the application object when the host has none (the
    // Windows host has no toolkit of its own).
    int argc = 1;
    char programName[20] = "molvaro_institution";
    char *argv[2] = {programName, nullptr};
    std::unique_ptr<QApplication> ownApplication;

    QLibrary app;
    MolvaroAppProvideService provide = nullptr;
    std::map<std::string, std::unique_ptr<MolvaroPluginRegistrar_>> registrars;

    MolvaroFrameCallback frameCallback = nullptr;
    void *frameData = nullptr;
    MolvaroView_ view;
    QObject *frameWatcher = nullptr;
#ifdef _WIN32
    // The host's window, as the toolkit knows it once the view is its child.
    std::unique_ptr<QWindow> hostWindow;
#endif

    void frameDrawn() {
        if (!frameCallback) return;
        const auto callback = std::exchange(frameCallback, nullptr);
        callback(std::exchange(frameData, nullptr));
        // The callback may have put the view on screen: it shows complete
        // at once, instead of waiting for the system to ask for a paint.
        QWidget *widget = view.widget;
        if (!widget || !widget->isVisible() || !widget->windowHandle()) return;
#ifdef _WIN32
        const HWND own = reinterpret_cast<HWND>(widget->winId());
        if (::IsWindowVisible(own)) {
            ::RedrawWindow(own, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            return;
        }
#endif
        if (widget->windowHandle()->isExposed()) widget->repaint();
    }
};

namespace {

// Reports the view's painted frames to the engine, after the paint.
class FrameWatcher : public QObject {
public:
    FrameWatcher(MolvaroEngine_ *engine, QWidget *view) : QObject(view), _engine(engine) {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && _engine->frameCallback)
            QTimer::singleShot(0, watched, [engine = _engine] { engine->frameDrawn(); });
        return QObject::eventFilter(watched, event);
    }

private:
    MolvaroEngine_ *_engine;
};

#ifdef _WIN32
// The toolkit cannot start without its Windows platform plug-in, and ends
// the process abruptly when it is missing. Looked for first, so that the
// engine fails like any other start failure.
bool platformPluginPresent() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM_PLUGIN_PATH")) return true;  // the toolkit looks there
    // Before the application object exists, the toolkit's list of plug-in
    // folders lacks the executable's folder, where the program carries them.
    QStringList folders = QCoreApplication::libraryPaths();
    wchar_t executable[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, executable, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH)
        folders.prepend(QFileInfo(QString::fromWCharArray(executable, int(length))).absolutePath());
    for (const QString &folder : folders)
        if (QFileInfo::exists(folder + QStringLiteral("/platforms/qwindows.dll"))) return true;
    return false;
}

// A fatal toolkit message while the application object is being made (a
// platform plug-in that cannot be loaded) ends the program with exit code 1
// and the message, not with an abrupt termination.
void startFailure(QtMsgType type, const QMessageLogContext &, const QString &message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type != QtFatalMsg) return;
    std::fflush(stderr);
    std::_Exit(1);
}

// The host makes the view's window its child with SetParent. The toolkit
// has to make that change itself: then the window gets the child style,
// shows inside its parent, takes its place relative to it, and menus and
// drop-downs open at the right place on screen wherever the host moves.
void adoptHostWindow(MolvaroEngine_ *engine) {
    QWidget *view = engine->view.widget;
    QWindow *window = view ? view->windowHandle() : nullptr;
    if (!window || window->parent()) return;
    const HWND own = reinterpret_cast<HWND>(view->winId());
    const HWND host = ::GetAncestor(own, GA_PARENT);
    if (!host || host == ::GetDesktopWindow()) return;
    // Undone first: the toolkit changes the style only when it sees the
    // parent change.
    ::SetParent(own, nullptr);
    engine->hostWindow.reset(QWindow::fromWinId(reinterpret_cast<WId>(host)));
    window->setParent(engine->hostWindow.get());
    RECT area{};
    ::GetClientRect(host, &area);
    ::MoveWindow(own, 0, 0, area.right - area.left, area.bottom - area.top, FALSE);
    view->show();
}

// The host's window is the only one of the program that hears system-wide
// broadcasts (theme, colours, settings, fonts); the view is told as well.
bool isBroadcast(unsigned message) {
    switch (message) {
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        return true;
    default:
        return false;
    }
}
#endif

}  // namespace

namespace {

// The engines whose view runs, for the close service, which the application
// calls with nothing but its window.
std::vector<MolvaroEngine_ *> &liveEngines() {
    static std::vector<MolvaroEngine_ *> engines;
    return engines;
}

// The close_window service: the host's top-level window holding `window`
// closes as after its close button, later, so the application has finished
// what it was doing when it asked.
bool closeHostWindow(void *window) {
    if (!window) return false;
    for (MolvaroEngine_ *engine : liveEngines()) {
        QWidget *view = engine->view.widget;
        if (!view || (window != view && window != view->window())) continue;
#ifdef _WIN32
        // The host's own close path follows: its window procedure offers the
        // close to the view again, then the system destroys the window and
        // the host's message loop ends.
        const HWND own = reinterpret_cast<HWND>(view->winId());
        const HWND host = ::GetAncestor(own, GA_ROOT);
        if (!host || host == own) return false;
        return ::PostMessageW(host, WM_CLOSE, 0, 0) != 0;
#else
        QWidget *host = view->window();
        if (host == view) return false;
        // Dropped if the host's window goes first.
        QTimer::singleShot(0, host, [host] { host->close(); });
        return true;
#endif
    }
    return false;
}

}  // namespace

struct MolvaroViewController_ {
    std::unique_ptr<MolvaroEngine_> engine;
};

extern "C" {

MolvaroEngineRef MolvaroEngineCreate(const MolvaroEngineSettings *settings) {
    if (!settings) return nullptr;
    auto engine = std::make_unique<MolvaroEngine_>();
    engine->assets = text(settings->assets_path);
    engine->icuData = text(settings->icu_data_path);
    engine->appLibrary = text(settings->app_library_path);
    engine->entry = text(settings->entry_name);
    for (int i = 0; i < settings->entry_argument_count && settings->entry_arguments; ++i)
        engine->arguments.push_back(text(settings->entry_arguments[i]));
    if (!QCoreApplication::instance()) {
#ifdef _WIN32
        if (!platformPluginPresent()) {
            std::fprintf(stderr, "The Windows platform plug-in (platforms\\qwindows.dll) is missing.\n");
            return nullptr;
        }
        const QtMessageHandler previous = qInstallMessageHandler(startFailure);
#endif
        // Fractional screen scales (125 %, 150 %) are used as they are.
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        engine->ownApplication = std::make_unique<QApplication>(engine->argc, engine->argv);
#ifdef _WIN32
        qInstallMessageHandler(previous);
#endif
    }
    return engine.release();
}

void MolvaroEngineDestroy(MolvaroEngineRef engine) {
    if (!engine) return;
    std::erase(liveEngines(), engine);
    delete engine->view.widget.data();
    delete engine;  // the host's window object after the view it held
}

MolvaroViewControllerRef MolvaroViewControllerCreate(int width, int height, MolvaroEngineRef engine) {
    std::unique_ptr<MolvaroEngine_, void (*)(MolvaroEngine_ *)> owned(engine, MolvaroEngineDestroy);
    if (!engine || width <= 0 || height <= 0) return nullptr;

    engine->app.setFileName(resolved(engine->appLibrary));
    const QByteArray entryName = engine->entry.empty() ? QByteArray(MOLVARO_APP_DEFAULT_ENTRY)
                                                        : QByteArray::fromStdString(engine->entry);
    const auto entry = reinterpret_cast<MolvaroAppEntry>(engine->app.resolve(entryName.constData()));
    if (!entry) {
        std::fprintf(stderr, "The application library cannot be started: %s\n",
                     qPrintable(engine->app.errorString()));
        return nullptr;
    }
    engine->provide = reinterpret_cast<MolvaroAppProvideService>(engine->app.resolve(MOLVARO_APP_SERVICE_ENTRY));
    if (!engine->assets.empty()) QDir::addSearchPath(QStringLiteral("assets"), resolved(engine->assets));

    auto *view = new QWidget;
    engine->view.widget = view;
    view->setAttribute(Qt::WA_NativeWindow);
#ifdef _WIN32
    view->setWindowFlag(Qt::FramelessWindowHint);
#endif
    view->winId();
    const qreal ratio = view->devicePixelRatioF();
    view->resize(qRound(width / ratio), qRound(height / ratio));
    engine->frameWatcher = new FrameWatcher(engine, view);
    liveEngines().push_back(engine);
    if (engine->provide)
        engine->provide(MOLVARO_SERVICE_CLOSE_WINDOW, reinterpret_cast<void *>(&closeHostWindow));

    std::vector<const char *> arguments;
    for (const auto &argument : engine->arguments) arguments.push_back(argument.c_str());
    entry(view, int(arguments.size()), arguments.data());

    auto *controller = new MolvaroViewController_;
    controller->engine.reset(owned.release());
    return controller;
}

void MolvaroViewControllerDestroy(MolvaroViewControllerRef controller) {
    if (!controller) return;
    MolvaroEngineDestroy(controller->engine.release());
    delete controller;
}

MolvaroEngineRef MolvaroViewControllerGetEngine(MolvaroViewControllerRef controller) {
    return controller ? controller->engine.get() : nullptr;
}

MolvaroViewRef MolvaroViewControllerGetView(MolvaroViewControllerRef controller) {
    return controller ? &controller->engine->view : nullptr;
}

void *MolvaroViewGetNativeWindow(MolvaroViewRef view) {
    if (!view || !view->widget) return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void *>(view->widget->winId());
#else
    return view->widget.data();
#endif
}

bool MolvaroViewControllerHandleTopLevelWindowProc(MolvaroViewControllerRef controller, void *window,
                                                   unsigned message, uintptr_t wparam, intptr_t lparam,
                                                   intptr_t *result) {
#ifdef _WIN32
    Q_UNUSED(window);
    QWidget *view = controller ? controller->engine->view.widget.data() : nullptr;
    if (view && message == WM_CLOSE) {
        // The window's close button: the application may keep the window
        // open (to ask about what would be lost first), as it can where the
        // toolkit owns the window.
        QCloseEvent close;
        QCoreApplication::sendEvent(view, &close);
        if (!close.isAccepted()) {
            if (result) *result = 0;
            return true;
        }
    }
    if (view && isBroadcast(message))
        ::SendMessageW(reinterpret_cast<HWND>(view->winId()), message, static_cast<WPARAM>(wparam),
                       static_cast<LPARAM>(lparam));
#else
    Q_UNUSED(controller);
    Q_UNUSED(window);
    Q_UNUSED(message);
    Q_UNUSED(wparam);
    Q_UNUSED(lparam);
    Q_UNUSED(result);
#endif
    return false;  // the host goes on with its own handling
}

void MolvaroViewControllerForceRedraw(MolvaroViewControllerRef controller) {
    if (!controller || !controller->engine->view.widget) return;
    MolvaroEngine_ *engine = controller->engine.get();
    QWidget *view = engine->view.widget;
#ifdef _WIN32
    // Once the host has made the view its child, the view is shown inside it.
    adoptHostWindow(engine);
#endif
    if (view->isVisible() && view->windowHandle() && view->windowHandle()->isExposed()) {
        view->update();
        return;
    }
    // A view not on screen yet (hidden, or inside a hidden host window)
    // draws its frame off screen, so its content is polished and laid out
    // when the window appears. Drawing one pixel does all of that work;
    // filling the whole area would only be thrown away, since the view
    // paints itself again as soon as it is shown.
    QTimer::singleShot(0, view, [engine, view] {
        view->grab(QRect(0, 0, 1, 1));
        engine->frameDrawn();
    });
}

void MolvaroEngineSetNextFrameCallback(MolvaroEngineRef engine, MolvaroFrameCallback callback, void *user_data) {
    if (!engine) return;
    engine->frameCallback = callback;
    engine->frameData = user_data;
}

void MolvaroEngineReloadSystemFonts(MolvaroEngineRef engine) {
    if (!engine || !qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    // The toolkit reads the system's fonts once; it forgets them so that the
    // next text looks them up again, installed or removed ones included.
    if (QFontDatabasePrivate *fonts = QFontDatabasePrivate::instance()) fonts->invalidate();
    // Setting the font again makes every widget resolve its font anew.
    QApplication::setFont(QApplication::font());
}

unsigned MolvaroGetDpiForMonitor(void *monitor) {
#ifdef _WIN32
    using GetDpi = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    unsigned dpi = 96;
    // Only the system folder's copy, never one placed beside the program.
    if (HMODULE shcore = ::LoadLibraryExW(L"Shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        if (auto get = reinterpret_cast<GetDpi>(reinterpret_cast<void *>(::GetProcAddress(shcore, "GetDpiForMonitor")))) {
            UINT x = 0, y = 0;
            if (SUCCEEDED(get(static_cast<HMONITOR>(monitor), 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x) dpi = x;
        }
        ::FreeLibrary(shcore);
    }
    return dpi;
#else
    Q_UNUSED(monitor);
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return 96;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? unsigned(qRound(96 * screen->devicePixelRatio())) : 96;
#endif
}

void MolvaroResyncOutputStreams(void) {
    // The toolkit writes through the C streams, which the host has reopened;
    // anything still buffered goes out first.
    std::fflush(stdout);
    std::fflush(stderr);
}

MolvaroPluginRegistrarRef MolvaroEngineGetPluginRegistrar(MolvaroEngineRef engine, const char *plugin_name) {
    if (!engine || !plugin_name) return nullptr;
    auto &registrar = engine->registrars[plugin_name];
    if (!registrar) registrar.reset(new MolvaroPluginRegistrar_{engine, plugin_name});
    return registrar.get();
}

bool MolvaroPluginRegistrarProvide(MolvaroPluginRegistrarRef registrar, const char *service, void *function) {
    if (!registrar || !service || !registrar->engine->provide) return false;
    return registrar->engine->provide(service, function);
}

}  // extern "C"
