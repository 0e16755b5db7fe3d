// The floor for start-up and memory: a bare Qt Widgets program showing one
// empty window of the program's size and title, built like the program.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Molvaro Institutions"));
    window.setGeometry(10, 10, 1366, 864);
    window.show();
    return application.exec();
}
