// The URL-opening plug-in: hands a web address to the system browser.

#define MOLVARO_PLUGIN_BUILDING
#include "molvaro_plugins.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

bool openUrl(const char *url) {
    return url && QDesktopServices::openUrl(QUrl(QString::fromUtf8(url), QUrl::StrictMode));
}

}  // namespace

extern "C" void MolvaroUrlLauncherPluginRegister(MolvaroPluginRegistrarRef registrar) {
    MolvaroPluginRegistrarProvide(registrar, MOLVARO_SERVICE_OPEN_URL,
                                  reinterpret_cast<void *>(static_cast<MolvaroOpenUrl>(&openUrl)));
}
