// The file-dialog plug-in: the toolkit's file dialog, which is the system's
// own open and save dialog where the platform has one.

#define MOLVARO_PLUGIN_BUILDING
#include "molvaro_plugins.h"

#include <QFileDialog>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

// Shows the dialog; `reply` goes out exactly once: with the chosen path and
// name filter when the dialog finishes, or as a cancellation (empty path)
// when it goes away with its window.
void showDialog(void *parent, bool save, const char *caption, const char *suggestedName, const char *filter,
                const char *selectedFilter, std::function<void(const QString &, const QString &)> answer) {
    auto *owner = static_cast<QWidget *>(parent);
    auto *dialog = new QFileDialog(owner ? owner->window() : nullptr, QString::fromUtf8(caption), QString(),
                                   QString::fromUtf8(filter));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (selectedFilter && *selectedFilter) dialog->selectNameFilter(QString::fromUtf8(selectedFilter));
    // The suggested name may carry the folder to start in ("…/" alone for
    // an open dialog); a name without one starts where the toolkit chooses.
    const QString suggested = QString::fromUtf8(suggestedName ? suggestedName : "");
    const qsizetype slash = suggested.lastIndexOf(u'/');
    if (slash >= 0) dialog->setDirectory(suggested.left(slash + 1));
    if (const QString file = suggested.mid(slash + 1); !file.isEmpty()) dialog->selectFile(file);

    auto pending = std::make_shared<bool>(true);
    auto reply = [pending, answer](const QString &path, const QString &chosenFilter) {
        if (!std::exchange(*pending, false)) return;
        answer(path, chosenFilter);
    };
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, reply](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
            reply(chosen.first(), dialog->selectedNameFilter());
        else
            reply(QString(), QString());
    });
    QObject::connect(dialog, &QObject::destroyed, [reply] { reply(QString(), QString()); });
    dialog->open();
}

void showFileDialog(void *parent, bool save, const char *caption, const char *suggestedName, const char *filter,
                    MolvaroFileAnswer answer, void *context) {
    showDialog(parent, save, caption, suggestedName, filter, nullptr,
               [answer, context](const QString &path, const QString &) {
                   answer(context, path.isEmpty() ? nullptr : path.toUtf8().constData());
               });
}

void showSaveDialog(void *parent, const char *caption, const char *suggestedName, const char *filters,
                    const char *selectedFilter, MolvaroSaveAnswer answer, void *context) {
    showDialog(parent, true, caption, suggestedName, filters, selectedFilter,
               [answer, context](const QString &path, const QString &filter) {
                   if (path.isEmpty()) return answer(context, nullptr, nullptr);
                   answer(context, path.toUtf8().constData(), filter.toUtf8().constData());
               });
}

}  // namespace

extern "C" void MolvaroFileDialogPluginRegister(MolvaroPluginRegistrarRef registrar) {
    MolvaroPluginRegistrarProvide(registrar, MOLVARO_SERVICE_FILE_DIALOG,
                                  reinterpret_cast<void *>(static_cast<MolvaroFileDialog>(&showFileDialog)));
    MolvaroPluginRegistrarProvide(registrar, MOLVARO_SERVICE_SAVE_DIALOG,
                                  reinterpret_cast<void *>(static_cast<MolvaroSaveDialog>(&showSaveDialog)));
}
