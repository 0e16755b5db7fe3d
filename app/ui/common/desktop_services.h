#pragma once
// Thin, replaceable access to what the operating system does for the
// application: opening a web address in the browser and asking for a file to
// open or a place to save one. Tests watch and answer these calls without
// reaching the real desktop.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace desktop {

using UrlOpener = std::function<bool(const QUrl &)>;

// Asks the system to open `url` in the default browser. Returns false when
// nothing was opened.
bool openUrl(const QUrl &url);

// Replaces how openUrl works (an empty function restores the system's);
// returns the previous replacement.
UrlOpener setUrlOpener(UrlOpener opener);

// Asks for an existing file to open, in a file dialog over `parent`'s window.
// `filter` is a Qt name filter ("Images (*.png *.jpg)"). Returns the chosen
// path, or nothing when the dialog was cancelled.
QCoro::Task<std::optional<QString>> openFile(QWidget *parent, QString caption, QString filter);
// Asks where to save a file, suggesting `name`. Returns the chosen path, or
// nothing when the dialog was cancelled.
QCoro::Task<std::optional<QString>> saveFile(QWidget *parent, QString caption, QString name, QString filter);

// Where to save a file, and in which of the offered formats.
struct SaveChoice {
    QString path;
    QString filter;  // the name filter chosen in the dialog
    bool operator==(const SaveChoice &) const = default;
};
// Asks where to save a file, suggesting `name` and offering each of
// `filters` with `selected` chosen at first. Returns the chosen path and
// filter, or nothing when the dialog was cancelled.
QCoro::Task<std::optional<SaveChoice>> saveFileAs(QWidget *parent, QString caption, QString name,
                                                  QStringList filters, QString selected);

// The system's own opener and file dialog, provided once at start by the
// host's plug-ins (plain C calls, so the plug-ins need nothing of this
// library). Until they are provided, openUrl opens nothing and the file
// dialogs answer as if cancelled.
using SystemUrlOpener = bool (*)(const char *url);
using SystemFileAnswer = void (*)(void *context, const char *path);
// Shows a dialog over `parent` (a QWidget); calls `answer` exactly once,
// later, with the chosen UTF-8 path or null when cancelled. `name` is where
// the dialog starts: a folder ending in "/", or a folder and the suggested
// file name (see startingPlace).
using SystemFileDialog = void (*)(void *parent, bool save, const char *caption, const char *name,
                                  const char *filter, SystemFileAnswer answer, void *context);
// The save dialog that also reports the chosen filter: calls `answer`
// exactly once, later, with the UTF-8 path and filter, or nulls when
// cancelled. Without it, saveFileAs uses the plain file dialog, offering the
// selected filter first and answering that one.
using SystemSaveAnswer = void (*)(void *context, const char *path, const char *filter);
using SystemSaveDialog = void (*)(void *parent, const char *caption, const char *name, const char *filters,
                                  const char *selectedFilter, SystemSaveAnswer answer, void *context);
// Asks the host to close its window holding `window` (a QWidget) as its
// close button does, later; false when `window` is not in a host's window.
using SystemWindowCloser = bool (*)(void *window);
void provideUrlOpener(SystemUrlOpener opener);
void provideFileDialog(SystemFileDialog dialog);
void provideSaveDialog(SystemSaveDialog dialog);
void provideWindowCloser(SystemWindowCloser closer);

// Closes the window that holds `widget`, once a close that was refused (to
// ask the user first) is agreed to. The window is asked again with a close
// event, as when its close button is pressed; the program's main window
// closes through the host that holds it, so the program ends on every
// system. Any other window (a dialog, or the main window when no host
// provided the closer) closes directly.
void closeWindow(QWidget *widget);

// Where a file dialog for files of `filter` (a Qt name filter) starts,
// given to the system's dialog as its suggested name: the user's Documents
// folder at first, then the folder of the last file chosen for that kind of
// file (named by the filter's first pattern, "*.csv"), for the rest of the
// run only. `name` is the suggested file name of a save; an open gets the
// folder alone, ending in "/".
QString startingPlace(const QString &filter, const QString &name);

// For tests: the next openFile (saveFile, saveFileAs) call shows no dialog
// and answers `path` at once; nothing stands for a cancelled dialog. A save
// answers `filter` as the chosen one; an empty one keeps the selected filter.
void answerNextOpenFile(std::optional<QString> path);
void answerNextSaveFile(std::optional<QString> path, QString filter = QString());

}  // namespace desktop
