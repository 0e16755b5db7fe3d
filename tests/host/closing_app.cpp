// An application library for the Linux host's closing test: the view holds
// a reply field. A close while the field holds text is refused and asks
// "Discard your reply?"; "Discard" empties the field and closes the window
// again through the close_window service the engine provides (the window
// itself when none was provided), and that close is accepted.

#include "molvaro_engine.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

MolvaroCloseWindow closeHostWindow = nullptr;

class ReplyGuard : public QObject {
public:
    explicit ReplyGuard(QPlainTextEdit *reply) : QObject(reply), _reply(reply) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Close || _reply->toPlainText().isEmpty()) return false;
        event->ignore();
        if (!_asking) QTimer::singleShot(0, this, [this, window = static_cast<QWidget *>(watched)] { _ask(window); });
        _asking = true;
        return true;
    }

private:
    void _ask(QWidget *window) {
        QMessageBox question(QMessageBox::Question, QStringLiteral("Discard your reply?"),
                             QStringLiteral("Your reply has not been sent and will be lost."), QMessageBox::NoButton,
                             window);
        QPushButton *keep = question.addButton(QStringLiteral("Keep editing"), QMessageBox::RejectRole);
        QPushButton *discard = question.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
        question.setDefaultButton(keep);
        question.exec();
        _asking = false;
        if (question.clickedButton() != discard) return;
        _reply->clear();
        if (!closeHostWindow || !closeHostWindow(window)) window->close();
    }

    QPlainTextEdit *_reply;
    bool _asking = false;
};

}  // namespace

extern "C" void molvaro_app_main(void *window, int, const char *const *) {
    auto *view = static_cast<QWidget *>(window);
    view->setWindowTitle(QStringLiteral("Molvaro Institutions"));
    auto *layout = new QVBoxLayout(view);
    auto *reply = new QPlainTextEdit(view);
    reply->setAccessibleName(QStringLiteral("Your reply"));
    layout->addWidget(reply);
    view->setFocusProxy(reply);
    // The window the host puts the view in is known once it is shown.
    QTimer::singleShot(0, reply, [reply] { reply->window()->installEventFilter(new ReplyGuard(reply)); });
}

extern "C" bool molvaro_app_provide_service(const char *service, void *function) {
    if (QByteArrayView(service ? service : "") != MOLVARO_SERVICE_CLOSE_WINDOW) return false;
    closeHostWindow = reinterpret_cast<MolvaroCloseWindow>(function);
    return true;
}
