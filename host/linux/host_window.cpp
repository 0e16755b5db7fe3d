/*
 * Embeds the engine's view in a Qt window that stays hidden until the view's first frame is drawn.
 * Settings built from the data folder and arguments start the engine, the plug-ins are registered,
 * and the view fills the window. A one-time frame callback then shows the window from the event
 * loop, after create() has returned.
 */
#include "host_window.h"

#include "molvaro_plugins.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <string>
#include <utility>
#include <vector>

HostWindow::HostWindow(QString dataFolder, QStringList arguments)
    : _dataFolder(std::move(dataFolder)), _arguments(std::move(arguments)) {}

HostWindow::~HostWindow() { _release(); }

void HostWindow::_release() {
    // Clearing the pointer makes a repeated release harmless; the engine and view widget go with
    // the controller.
    MolvaroViewControllerDestroy(std::exchange(_controller, nullptr));
}

bool HostWindow::create(const QString &title, QPoint origin, QSize size) {
    _release();
    setWindowTitle(title);
    setMinimumSize(360, 480);
    // The window keeps within the screen's free area; the toolkit scales
    // logical pixels to the screen itself.
    QRect frame(origin, size);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        frame = QRect(available.topLeft() + origin, size.boundedTo(available.size() - QSize(20, 20)));
    }
    setGeometry(frame);

    const auto path = [this](const char *entry) { return (_dataFolder + u'/' + QLatin1String(entry)).toStdString(); };
    const std::string assets = path("assets"), icuData = path("icudtl.dat"), library = path("app.so");
    std::vector<std::string> texts;
    for (const QString &argument : _arguments) texts.push_back(argument.toStdString());
    std::vector<const char *> arguments;
    // Pointers are taken only once texts is complete, since its growth could move the strings. The
    // engine copies them.
    for (const auto &text : texts) arguments.push_back(text.c_str());
    const MolvaroEngineSettings settings{assets.c_str(), icuData.c_str(), library.c_str(), nullptr,
                                         int(arguments.size()), arguments.data()};

    // The engine expects physical pixels: 1000 logical at ratio 1.5 become 1500.
    const qreal ratio = devicePixelRatioF();
    // The controller owns the engine and destroys it on failure, so nothing is left to free.
    _controller = MolvaroViewControllerCreate(qRound(frame.width() * ratio), qRound(frame.height() * ratio),
                                              MolvaroEngineCreate(&settings));
    if (!_controller) return false;
    MolvaroEngineRef engine = MolvaroViewControllerGetEngine(_controller);
    // Registrars can pass services on only after controller creation has resolved the
    // application's receiving symbol.
    MolvaroFileDialogPluginRegister(MolvaroEngineGetPluginRegistrar(engine, MOLVARO_FILE_DIALOG_PLUGIN));
    MolvaroUrlLauncherPluginRegister(MolvaroEngineGetPluginRegistrar(engine, MOLVARO_URL_LAUNCHER_PLUGIN));

    auto *view = static_cast<QWidget *>(MolvaroViewGetNativeWindow(MolvaroViewControllerGetView(_controller)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    view->setFocus();

    // Set before the redraw is requested, so that frame triggers it.
    MolvaroEngineSetNextFrameCallback(engine, [](void *window) { static_cast<HostWindow *>(window)->show(); }, this);
    MolvaroViewControllerForceRedraw(_controller);
    return true;
}
