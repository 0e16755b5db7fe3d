#pragma once
// The Linux host's main window: the same shape as the Windows host. It
// starts the application library in the engine's view, registers the
// plug-ins and appears once the first frame is drawn.

#include "molvaro_engine.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class HostWindow : public QWidget {
public:
    // `dataFolder` holds the application library and its assets;
    // `arguments` are the command line without the program name.
    HostWindow(QString dataFolder, QStringList arguments);
    ~HostWindow() override;

    // Places the window at `origin` with `size` (logical pixels), starts the
    // engine in it and returns false when the engine or its view cannot be
    // created. The window stays hidden until the first frame.
    bool create(const QString &title, QPoint origin, QSize size);

private:
    void _release();

    QString _dataFolder;
    QStringList _arguments;
    MolvaroViewControllerRef _controller = nullptr;
};
