// The application library on the Windows platform itself, cross-built and
// run under wine by the Windows job (tools/windows/check.sh): what only the
// Windows platform shows. The library is loaded and started the way the
// engine does it (its path is the first argument). Prints a PASS or FAIL
// line per check and exits with the number of failures.

#include "check_lines.h"
#include "molvaro_engine.h"

#include <QApplication>
#include <QLibrary>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using checkLines::check;

// Windows has fonts of its own for lists and tables, menus, message boxes
// and tool tips; the program's font is the one every kind of widget shows,
// or a listing sized in one font is drawn in another.
void themeFontForEveryKindOfWidget() {
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> kinds{
        {"table", [] { return new QTableView; }},
        {"table heading", [] { return new QHeaderView(Qt::Horizontal); }},
        {"menu", [] { return new QMenu; }},
        {"message box", [] { return new QMessageBox; }},
        {"label", [] { return new QLabel; }},
        {"button", [] { return new QPushButton; }},
        {"check box", [] { return new QCheckBox; }},
    };
    const QFont expected = QApplication::font();
    for (const auto &[name, make] : kinds) {
        const std::unique_ptr<QWidget> widget(make());
        widget->ensurePolished();
        const QFont font = widget->font();
        check(QStringLiteral("the program's font in a %1").arg(QLatin1String(name)),
              font.families() == expected.families() && font.pixelSize() == expected.pixelSize(),
              QStringLiteral("%1 %2 px").arg(font.families().join(QLatin1Char(',')), QString::number(font.pixelSize())));
    }
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    check(QStringLiteral("runs on the Windows platform"), QGuiApplication::platformName() == QStringLiteral("windows"),
          QGuiApplication::platformName());
    QLibrary library(QCoreApplication::arguments().value(1));
    const auto entry = reinterpret_cast<MolvaroAppEntry>(library.resolve(MOLVARO_APP_DEFAULT_ENTRY));
    check(QStringLiteral("the application library starts"), entry != nullptr, library.errorString());
    if (!entry) return 1;
    QWidget view;
    entry(&view, 0, nullptr);
    check(QStringLiteral("the program's font is 14 px"), QApplication::font().pixelSize() == 14,
          QString::number(QApplication::font().pixelSize()));
    themeFontForEveryKindOfWidget();
    return checkLines::totals();
}
