// Where the program's start-up goes beyond the floor's: one process that
// times, in the order the program does them, the steps a bare window never
// takes. Each figure is the wall time of one step in milliseconds:
//   bare_paint   drawing an empty window of the program's size off screen
//                (what the floor draws; taken first, before any other step)
//   library      loading the application library and finding its entry
//   fonts        the first use of a font (the system font set is read)
//   build        the entry: theme, client and the sign-in screen's widgets
//   prepare      polishing and laying out the hidden view (the engine's
//                off-screen frame)
//   paint        drawing the sign-in screen off screen, the first time
//   repaint      drawing it again (glyphs and style caches warm)
// Usage: startup_parts <path of app.so>

#include "molvaro_engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLibrary>
#include <QWidget>

#include <cstdio>

namespace {

constexpr QSize kWindow(1366, 864);

template <typename Step>
double timed(Step step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_parts <path of app.so>\n");
        return 2;
    }

    const double barePaint = timed([] {
        QWidget bare;
        bare.resize(kWindow);
        bare.grab();
    });

    QLibrary library(QString::fromLocal8Bit(argv[1]));
    MolvaroAppEntry entry = nullptr;
    const double load = timed([&] { entry = reinterpret_cast<MolvaroAppEntry>(library.resolve(MOLVARO_APP_DEFAULT_ENTRY)); });
    if (!entry) {
        std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
        return 1;
    }

    const double fonts = timed([] { (void)QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Sign in")); });

    QWidget view;
    view.resize(kWindow);
    const double build = timed([&] { entry(&view, 0, nullptr); });
    const double prepare = timed([&] { view.grab(QRect(0, 0, 1, 1)); });
    const double paint = timed([&] { view.grab(); });
    const double repaint = timed([&] { view.grab(); });

    std::printf("bare_paint=%.2f library=%.2f fonts=%.2f build=%.2f prepare=%.2f paint=%.2f repaint=%.2f\n", barePaint,
                load, fonts, build, prepare, paint, repaint);
    return 0;
}
