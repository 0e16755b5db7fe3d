#pragma once
// Thin, replaceable access to what the operating system does for the
// application (opening a web address in the browser), so tests can watch
// these calls and make them fail without reaching the real desktop.

#include <QUrl>

#include <functional>

namespace desktop {

using UrlOpener = std::function<bool(const QUrl &)>;

// Asks the system to open `url` in the default browser. Returns false when
// nothing was opened.
bool openUrl(const QUrl &url);

// Replaces how openUrl works (an empty function restores the system's);
// returns the previous replacement.
UrlOpener setUrlOpener(UrlOpener opener);

}  // namespace desktop
