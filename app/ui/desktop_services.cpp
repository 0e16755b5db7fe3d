/*
 * Routes requests to open a web address through one replaceable function, falling back to
 * QDesktopServices while that function is empty.
 */
#include "ui/desktop_services.h"

#include <QDesktopServices>

namespace desktop {
namespace {
UrlOpener &replacement() {
    static UrlOpener opener;
    return opener;
}
}  // namespace

bool openUrl(const QUrl &url) {
    if (const auto &opener = replacement()) return opener(url);
    return QDesktopServices::openUrl(url);
}

UrlOpener setUrlOpener(UrlOpener opener) {
    return std::exchange(replacement(), std::move(opener));
}

}  // namespace desktop
