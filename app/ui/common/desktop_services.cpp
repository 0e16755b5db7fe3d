#include "ui/common/desktop_services.h"

#include "ui/common/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>

#include <utility>

namespace desktop {
namespace {

UrlOpener &replacement() {
    static UrlOpener opener;
    return opener;
}

// A prepared answer for the next file dialog of one kind: the outer optional
// says whether there is one, the inner one is the answer.
std::optional<std::optional<QString>> &nextAnswer(QFileDialog::AcceptMode mode) {
    static std::optional<std::optional<QString>> open;
    static std::optional<std::optional<QString>> save;
    return mode == QFileDialog::AcceptOpen ? open : save;
}

QCoro::Task<std::optional<QString>> askForFile(QWidget *parent, QString caption, QString name, QString filter,
                                              QFileDialog::AcceptMode mode) {
    if (auto prepared = std::exchange(nextAnswer(mode), std::nullopt)) co_return *prepared;
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr, caption, QString(), filter);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!name.isEmpty()) dialog->selectFile(name);
    auto chosen = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) { *chosen = path; });
    const int result = co_await openDialog(dialog);
    if (result != QDialog::Accepted || !*chosen || (*chosen)->isEmpty()) co_return std::nullopt;
    co_return *chosen;
}

}  // namespace

bool openUrl(const QUrl &url) {
    if (const auto &opener = replacement()) return opener(url);
    return QDesktopServices::openUrl(url);
}

UrlOpener setUrlOpener(UrlOpener opener) {
    return std::exchange(replacement(), std::move(opener));
}

QCoro::Task<std::optional<QString>> openFile(QWidget *parent, QString caption, QString filter) {
    return askForFile(parent, std::move(caption), QString(), std::move(filter), QFileDialog::AcceptOpen);
}

QCoro::Task<std::optional<QString>> saveFile(QWidget *parent, QString caption, QString name, QString filter) {
    return askForFile(parent, std::move(caption), std::move(name), std::move(filter), QFileDialog::AcceptSave);
}

void answerNextOpenFile(std::optional<QString> path) { nextAnswer(QFileDialog::AcceptOpen).emplace(std::move(path)); }
void answerNextSaveFile(std::optional<QString> path) { nextAnswer(QFileDialog::AcceptSave).emplace(std::move(path)); }

}  // namespace desktop
