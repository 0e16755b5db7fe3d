#include "ui/common/desktop_services.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>

#include <QCoro/QCoroSignal>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace desktop {
namespace {

enum class FileMode { Open, Save };

UrlOpener &replacement() {
    static UrlOpener opener;
    return opener;
}

SystemUrlOpener systemUrlOpener = nullptr;
SystemFileDialog systemFileDialog = nullptr;
SystemSaveDialog systemSaveDialog = nullptr;
SystemWindowCloser systemWindowCloser = nullptr;

// Waits for the one answer of the system's file dialog. The dialog's call
// back finds it through a guarded pointer, so an answer arriving after the
// wait has ended is dropped.
class FileAnswer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<std::optional<SaveChoice>> result;
    // What the plain file dialog answers stands for this filter.
    QString filter;

    static void deliver(void *context, const char *path) {
        std::unique_ptr<QPointer<FileAnswer>> target(static_cast<QPointer<FileAnswer> *>(context));
        if (!*target) return;
        (*target)->_answer(path, (*target)->filter);
    }
    static void deliverSave(void *context, const char *path, const char *filter) {
        std::unique_ptr<QPointer<FileAnswer>> target(static_cast<QPointer<FileAnswer> *>(context));
        if (!*target) return;
        (*target)->_answer(path, filter ? QString::fromUtf8(filter) : QString());
    }

    // The asking screen has gone: the wait ends as if the dialog were
    // cancelled, so that the call does not wait for ever.
    void giveUp() { _answer(nullptr, QString()); }

signals:
    void answered();

private:
    // Answers once; whatever comes later is dropped.
    void _answer(const char *path, const QString &chosenFilter) {
        if (result) return;
        result.emplace(path ? std::optional<SaveChoice>(SaveChoice{QString::fromUtf8(path), chosenFilter})
                            : std::nullopt);
        emit answered();
    }
};

// A prepared answer for the next file dialog of one kind: the outer optional
// says whether there is one, the inner one is the answer.
std::optional<std::optional<SaveChoice>> &nextAnswer(FileMode mode) {
    static std::optional<std::optional<SaveChoice>> open;
    static std::optional<std::optional<SaveChoice>> save;
    return mode == FileMode::Open ? open : save;
}

// The kind of file a name filter stands for: its first pattern.
QString fileKind(const QString &filter) {
    static const QRegularExpression pattern(u"\\(\\s*([^\\s)]+)"_s);
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1).toLower() : filter;
}

// The folder of the last file chosen for each kind of file in this run.
QHash<QString, QString> &lastFolders() {
    static QHash<QString, QString> folders;
    return folders;
}

// Remembers the folder of `choice` for files of `filter`.
void remember(const QString &filter, const std::optional<SaveChoice> &choice) {
    if (!choice || choice->path.isEmpty()) return;
    lastFolders().insert(fileKind(filter), QFileInfo(choice->path).absolutePath());
}

// `filters` are Qt name filters; `selected` is the one chosen at first.
QCoro::Task<std::optional<SaveChoice>> askForFile(QWidget *parent, QString caption, QString name,
                                                  QStringList filters, QString selected, FileMode mode) {
    if (auto prepared = std::exchange(nextAnswer(mode), std::nullopt)) {
        if (*prepared && (*prepared)->filter.isEmpty()) (*prepared)->filter = selected;
        remember(selected, *prepared);
        co_return *prepared;
    }
    name = startingPlace(selected, mode == FileMode::Save ? name : QString());
    const bool reportsFilter = mode == FileMode::Save && systemSaveDialog;
    if (!reportsFilter && !systemFileDialog) co_return std::nullopt;
    // Not a child of the asking screen: it outlives the screen, so the wait
    // always ends. It is told a screen has gone on a later pass of the event
    // loop, when the screen's own guards already read it as gone.
    const QPointer<QWidget> asking(parent);
    QPointer<FileAnswer> answer = new FileAnswer;
    answer->filter = selected;
    if (parent) QObject::connect(parent, &QObject::destroyed, answer, &FileAnswer::giveUp, Qt::QueuedConnection);
    if (reportsFilter) {
        systemSaveDialog(parent, caption.toUtf8().constData(), name.toUtf8().constData(),
                         filters.join(u";;").toUtf8().constData(), selected.toUtf8().constData(),
                         &FileAnswer::deliverSave, new QPointer<FileAnswer>(answer));
    } else {
        // The plain dialog shows its first filter chosen and reports none,
        // so the selected one goes first.
        if (filters.removeAll(selected) > 0) filters.prepend(selected);
        systemFileDialog(parent, mode == FileMode::Save, caption.toUtf8().constData(), name.toUtf8().constData(),
                         filters.join(u";;").toUtf8().constData(), &FileAnswer::deliver,
                         new QPointer<FileAnswer>(answer));
    }
    if (!answer->result) co_await qCoro(answer.data(), &FileAnswer::answered);
    const auto result = answer->result.value_or(std::nullopt);
    answer->deleteLater();
    if (parent && !asking) co_return std::nullopt;
    remember(selected, result);
    co_return result;
}

QCoro::Task<std::optional<QString>> askForPath(QWidget *parent, QString caption, QString name, QString filter,
                                              FileMode mode) {
    QStringList filters(filter);
    const std::optional<SaveChoice> choice =
        co_await askForFile(parent, std::move(caption), std::move(name), std::move(filters), filter, mode);
    co_return choice ? std::optional<QString>(choice->path) : std::nullopt;
}

}  // namespace

bool openUrl(const QUrl &url) {
    if (const auto &opener = replacement()) return opener(url);
    return systemUrlOpener && systemUrlOpener(url.toString(QUrl::FullyEncoded).toUtf8().constData());
}

UrlOpener setUrlOpener(UrlOpener opener) {
    return std::exchange(replacement(), std::move(opener));
}

QCoro::Task<std::optional<QString>> openFile(QWidget *parent, QString caption, QString filter) {
    return askForPath(parent, std::move(caption), QString(), std::move(filter), FileMode::Open);
}

QCoro::Task<std::optional<QString>> saveFile(QWidget *parent, QString caption, QString name, QString filter) {
    return askForPath(parent, std::move(caption), std::move(name), std::move(filter), FileMode::Save);
}

QCoro::Task<std::optional<SaveChoice>> saveFileAs(QWidget *parent, QString caption, QString name,
                                                  QStringList filters, QString selected) {
    return askForFile(parent, std::move(caption), std::move(name), std::move(filters), std::move(selected),
                      FileMode::Save);
}

QString startingPlace(const QString &filter, const QString &name) {
    QString folder = lastFolders().value(fileKind(filter));
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder + name;
}

void provideUrlOpener(SystemUrlOpener opener) { systemUrlOpener = opener; }
void provideFileDialog(SystemFileDialog dialog) { systemFileDialog = dialog; }
void provideSaveDialog(SystemSaveDialog dialog) { systemSaveDialog = dialog; }
void provideWindowCloser(SystemWindowCloser closer) { systemWindowCloser = closer; }

void closeWindow(QWidget *widget) {
    QWidget *window = widget ? widget->window() : nullptr;
    if (!window) return;
    if (systemWindowCloser && systemWindowCloser(window)) return;
    window->close();
}

void answerNextOpenFile(std::optional<QString> path) {
    nextAnswer(FileMode::Open).emplace(path ? std::optional<SaveChoice>(SaveChoice{*path, QString()}) : std::nullopt);
}
void answerNextSaveFile(std::optional<QString> path, QString filter) {
    nextAnswer(FileMode::Save).emplace(path ? std::optional<SaveChoice>(SaveChoice{*path, std::move(filter)})
                                            : std::nullopt);
}

}  // namespace desktop

#include "desktop_services.moc"
