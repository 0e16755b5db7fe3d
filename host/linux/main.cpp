// The Linux host: prepares the process, creates the main window, starts the
// application library in it through the engine and runs the event loop until
// the window is closed. Exit code 0 after a normal run, 1 when the window or
// the engine cannot be created.
//
// The Windows host's console, COM and title-bar theme steps have no meaning
// here: output already goes to the starting terminal, and the desktop draws
// the window frame in its own theme.

#include "host_window.h"

#include <QApplication>
#include <QDir>

#include <memory>
#include <thread>

#ifdef MOLVARO_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// Reading the system's font set is the largest part of what the first text
// costs; a second thread does it while the toolkit connects to the display.
std::thread readFontsEarly() {
#ifdef MOLVARO_FONTCONFIG
    return std::thread([] { FcInit(); });
#else
    return {};
#endif
}

}  // namespace

int main(int argc, char *argv[]) {
    std::thread fonts = readFontsEarly();
    // Fractional screen scales (125 %, 150 %) are used as they are, so text
    // and icons keep their intended size.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Molvaro Institutions"));
    if (fonts.joinable()) fonts.join();

    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();  // the program name

    // The delivered folder: `data` next to the executable.
    auto window = std::make_unique<HostWindow>(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data")),
                                               arguments);
    if (!window->create(QStringLiteral("Molvaro Institutions"), QPoint(10, 10), QSize(1366, 864))) return 1;
    const int code = application.exec();
    window.reset();  // stops the engine before the application object goes
    return code;
}
