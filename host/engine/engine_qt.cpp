// The UI engine over Qt Widgets: the view is a widget in which the
// application library's entry builds its content. Hosts reach it only
// through the plain C interface of molvaro_engine.h.

#define MOLVARO_ENGINE_BUILDING
#include "molvaro_engine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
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

    void frameDrawn() {
        if (!frameCallback) return;
        const auto callback = std::exchange(frameCallback, nullptr);
        callback(std::exchange(frameData, nullptr));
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
        // Fractional screen scales (125 %, 150 %) are used as they are.
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        engine->ownApplication = std::make_unique<QApplication>(engine->argc, engine->argv);
    }
    return engine.release();
}

void MolvaroEngineDestroy(MolvaroEngineRef engine) {
    if (!engine) return;
    delete engine->view.widget.data();
    delete engine;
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

bool MolvaroViewControllerHandleTopLevelWindowProc(MolvaroViewControllerRef, void *, unsigned, uintptr_t, intptr_t,
                                                   intptr_t *) {
    return false;  // the view's own window gets everything it needs from the toolkit
}

void MolvaroViewControllerForceRedraw(MolvaroViewControllerRef controller) {
    if (!controller || !controller->engine->view.widget) return;
    MolvaroEngine_ *engine = controller->engine.get();
    QWidget *view = engine->view.widget;
#ifdef _WIN32
    // Once the host has made the view its child, the view is shown inside it.
    if (view->isHidden() && ::GetParent(reinterpret_cast<HWND>(view->winId()))) view->show();
#endif
    if (view->isVisible()) {
        view->update();
        return;
    }
    // A view not on screen yet draws its frame off screen, so its content is
    // polished and laid out when the window appears. Drawing one pixel does
    // all of that work; filling the whole area would only be thrown away,
    // since the window paints itself again when it is shown.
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
