#include "ui/common/desktop_services.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroSignal>

#include <memory>
#include <utility>

namespace desktop {
namespace {

enum class FileMode { Open, Save };

UrlOpener &replacement() {
    static UrlOpener opener;
    return opener;
}

SystemUrlOpener systemUrlOpener = nullptr;
SystemFileDialog systemFileDialog = nullptr;

// Waits for the one answer of the system's file dialog. The dialog's call
// back finds it through a guarded pointer, so an answer arriving after the
// asking screen has gone is dropped.
class FileAnswer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<std::optional<QString>> result;

    static void deliver(void *context, const char *path) {
        std::unique_ptr<QPointer<FileAnswer>> target(static_cast<QPointer<FileAnswer> *>(context));
        if (!*target) return;
        (*target)->result.emplace(path ? std::optional<QString>(QString::fromUtf8(path)) : std::nullopt);
        emit (*target)->answered();
    }

signals:
    void answered();
};

// A prepared answer for the next file dialog of one kind: the outer optional
// says whether there is one, the inner one is the answer.
std::optional<std::optional<QString>> &nextAnswer(FileMode mode) {
    static std::optional<std::optional<QString>> open;
    static std::optional<std::optional<QString>> save;
    return mode == FileMode::Open ? open : save;
}

QCoro::Task<std::optional<QString>> askForFile(QWidget *parent, QString caption, QString name, QString filter,
                                              FileMode mode) {
    if (auto prepared = std::exchange(nextAnswer(mode), std::nullopt)) co_return *prepared;
    if (!systemFileDialog) co_return std::nullopt;
    QPointer<FileAnswer> answer = new FileAnswer(parent);
    systemFileDialog(parent, mode == FileMode::Save, caption.toUtf8().constData(), name.toUtf8().constData(),
                     filter.toUtf8().constData(), &FileAnswer::deliver, new QPointer<FileAnswer>(answer));
    if (answer && !answer->result) co_await qCoro(answer.data(), &FileAnswer::answered);
    if (!answer) co_return std::nullopt;
    const auto result = answer->result.value_or(std::nullopt);
    answer->deleteLater();
    co_return result;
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
    return askForFile(parent, std::move(caption), QString(), std::move(filter), FileMode::Open);
}

QCoro::Task<std::optional<QString>> saveFile(QWidget *parent, QString caption, QString name, QString filter) {
    return askForFile(parent, std::move(caption), std::move(name), std::move(filter), FileMode::Save);
}

void provideUrlOpener(SystemUrlOpener opener) { systemUrlOpener = opener; }
void provideFileDialog(SystemFileDialog dialog) { systemFileDialog = dialog; }

void answerNextOpenFile(std::optional<QString> path) { nextAnswer(FileMode::Open).emplace(std::move(path)); }
void answerNextSaveFile(std::optional<QString> path) { nextAnswer(FileMode::Save).emplace(std::move(path)); }

}  // namespace desktop

#include "desktop_services.moc"
