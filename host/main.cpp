// The host program: prepares the process, creates the main window and starts
// the application library inside it, then runs the event loop until the
// window is closed.

#include "main.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[]) {
    // Fractional screen scales (125 %, 150 %) are used as they are, so text
    // and icons keep their intended size.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Molvaro Institutions"));

    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();  // the program name

    QWidget window;
    window.setWindowTitle(QStringLiteral("Molvaro Institutions"));
    window.setMinimumSize(360, 480);
    // 1366 × 864 at (10, 10), kept within the screen's free area.
    QRect frame(10, 10, 1366, 864);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        frame = QRect(available.topLeft() + QPoint(10, 10),
                      QSize(1366, 864).boundedTo(available.size() - QSize(20, 20)));
    }
    window.setGeometry(frame);

    startApplication(&window, arguments);

    // The window appears once its content is laid out, so the first frame
    // shown is complete.
    window.ensurePolished();
    QTimer::singleShot(0, &window, [&window] { window.show(); });
    const int code = application.exec();
    return code;
}
