// The file-dialog plug-in: the toolkit's file dialog, which is the system's
// own open and save dialog where the platform has one.

#define MOLVARO_PLUGIN_BUILDING
#include "molvaro_plugins.h"

#include <QFileDialog>
#include <QWidget>

#include <memory>

namespace {

void showFileDialog(void *parent, bool save, const char *caption, const char *suggestedName, const char *filter,
                    MolvaroFileAnswer answer, void *context) {
    auto *owner = static_cast<QWidget *>(parent);
    auto *dialog = new QFileDialog(owner ? owner->window() : nullptr, QString::fromUtf8(caption), QString(),
                                   QString::fromUtf8(filter));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (suggestedName && *suggestedName) dialog->selectFile(QString::fromUtf8(suggestedName));

    // The answer goes out exactly once: when the dialog finishes, or as a
    // cancellation when it goes away with its window.
    auto pending = std::make_shared<bool>(true);
    auto reply = [pending, answer, context](const char *path) {
        if (!std::exchange(*pending, false)) return;
        answer(context, path);
    };
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, reply](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
            reply(chosen.first().toUtf8().constData());
        else
            reply(nullptr);
    });
    QObject::connect(dialog, &QObject::destroyed, [reply] { reply(nullptr); });
    dialog->open();
}

}  // namespace

extern "C" void MolvaroFileDialogPluginRegister(MolvaroPluginRegistrarRef registrar) {
    MolvaroPluginRegistrarProvide(registrar, MOLVARO_SERVICE_FILE_DIALOG,
                                  reinterpret_cast<void *>(static_cast<MolvaroFileDialog>(&showFileDialog)));
}
