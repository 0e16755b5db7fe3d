#include "ui/events/participant_picker.h"

#include "data/event_repository.h"
#include "ui/common/dialogs.h"
#include "ui/common/icons.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kSaveFailed = u"Unable to select participants."_s;
// The area inside the dialog's margins (counter, search and list), however
// many students there are.
constexpr int kAreaWidth = 600;
constexpr int kAreaHeight = 440;
}  // namespace

// One eligible student: a check box titled with the user name and the e-mail
// address beneath it. A click anywhere on the row works the box; a name too
// long for the row is cut with an ellipsis.
class ParticipantPicker::Row : public QWidget {
public:
    Row(const Json &student, QWidget *parent) : QWidget(parent) {
        id = toInteger(member(student, "id"));
        const QString username = textOr(member(student, "username"), QString());
        const QString email = textOr(member(student, "email"), QString());
        _name = username.isEmpty() ? ParticipantPicker::tr("Student") : username;
        search = (username + u' ' + email).toLower();

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(4, 6, 4, 6);
        column->setSpacing(0);
        box = new QCheckBox(this);
        box->setFont(theme::strong());
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->setAccessibleName(email.isEmpty() ? _name : _name + u", "_s + email);
        column->addWidget(box);
        auto *address = new ElidedLabel(this);
        address->setFont(theme::small());
        theme::setTextRole(address, theme::TextRole::Muted);
        address->setFullText(email);
        // Under the name, past the box's indicator.
        auto *line = new QHBoxLayout;
        line->addSpacing(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                         style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box));
        line->addWidget(address, 1);
        column->addLayout(line);
        _elide();
    }

    std::optional<qint64> id;
    // The user name, a space and the e-mail address, in lower case.
    QString search;
    QCheckBox *box;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        _elide();
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        if (!box->isEnabled()) return;
        box->setFocus(Qt::MouseFocusReason);
        box->click();
    }

private:
    void _elide() {
        const int room = box->width() - style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) -
                         style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) - 4;
        const QString shown = box->fontMetrics().elidedText(_name, Qt::ElideRight, qMax(0, room));
        // "&" would otherwise mark a shortcut letter.
        box->setText(QString(shown).replace(u'&', u"&&"_s));
        box->setToolTip(shown == _name ? QString() : _name);
    }

    QString _name;
};

ParticipantPicker::ParticipantPicker(EventRepository *events, qint64 competitionId, int placesLeft,
                                     Records students, QWidget *parent)
    : EditorForm(parent), _events(events), _competitionId(competitionId), _placesLeft(placesLeft) {
    setWindowTitle(tr("Select participants"));
    setObjectName(u"participantPicker"_s);
    QVBoxLayout *outer = dialogFrame(this, windowTitle());

    _counter = new QLabel(this);
    _counter->setObjectName(u"selectionCounter"_s);
    _counter->setFont(theme::strong());
    outer->addWidget(_counter);

    _search = new QLineEdit(this);
    _search->setObjectName(u"studentSearch"_s);
    _search->setPlaceholderText(tr("Search students"));
    _search->setAccessibleName(_search->placeholderText());
    _search->setClearButtonEnabled(true);
    QAction *icon = _search->addAction(glyphIcon(Glyph::Search, theme::muted), QLineEdit::LeadingPosition);
    icon->setText(_search->placeholderText());
    connect(_search, &QLineEdit::textChanged, this, &ParticipantPicker::_filter);
    _search->installEventFilter(this);
    outer->addWidget(_search);

    _notice = new ErrorNotice({}, this);
    _notice->hide();
    outer->addWidget(_notice);

    // The students scroll; the counter, the search and the buttons stay.
    auto *scroll = _list = verticalScrollArea(this);
    scroll->setObjectName(u"studentList"_s);
    // Tab goes from the search straight to the students' boxes.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *list = new QWidget(scroll);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const Json &student : students) {
        auto *row = new Row(student, list);
        connect(row->box, &QCheckBox::clicked, this, [this, row](bool ticked) {
            if (row->id) _toggle(*row->id, ticked);
        });
        column->addWidget(row);
        _rows << row;
    }
    _nobody = new QLabel(tr("No eligible students found."), list);
    _nobody->setObjectName(u"noStudents"_s);
    theme::setTextRole(_nobody, theme::TextRole::Muted);
    _nobody->setAlignment(Qt::AlignCenter);
    _nobody->setContentsMargins(0, 24, 0, 24);
    column->addWidget(_nobody);
    column->addStretch(1);
    scroll->setWidget(list);
    scroll->setMinimumHeight(140);
    // The list has the area it asks for in showEvent(), not room for every student.
    scroll->setProperty(kGrowsDialog, false);
    outer->addWidget(scroll, 1);

    std::tie(_cancel, _submit) = _formButtons(outer, tr("Add selected students"));
    connect(_submit, &QPushButton::clicked, this, [this] { _save(); });

    setMinimumWidth(kAreaWidth + outer->contentsMargins().left() + outer->contentsMargins().right());
    setFocusProxy(_search);
    _filter(QString());
    _redraw();
}

void ParticipantPicker::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    auto *dialog = qobject_cast<QDialog *>(window());
    if (_sized || !dialog) return;
    _sized = true;
    // A window is first sized to its hint, which Qt holds to two thirds of
    // the screen; the picker asks for its area whatever that gives the list,
    // but never more than the window under it (or the screen) has room for.
    const QMargins margins = layout()->contentsMargins();
    const int listHeight =
        kAreaHeight - _counter->sizeHint().height() - _search->sizeHint().height() - 2 * layout()->spacing();
    int height = dialog->sizeHint().height() - _list->sizeHint().height() + qMax(_list->minimumHeight(), listHeight);
    int room = dialog->screen()->availableGeometry().height() - 48;
    if (QWidget *under = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr)
        room = qMin(room, under->height() - 48);
    height = qMax(dialog->height(), qMin(height, room));
    dialog->resize(qMax(dialog->width(), kAreaWidth + margins.left() + margins.right()), height);
}

bool ParticipantPicker::eventFilter(QObject *watched, QEvent *event) {
    // Enter after typing a search goes to the first student found instead of
    // saving the choice as the default button would.
    if (watched == _search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            for (Row *row : std::as_const(_rows)) {
                if (!row->isVisibleTo(this) || !row->box->isEnabled()) continue;
                row->box->setFocus(Qt::TabFocusReason);
                break;
            }
            return true;
        }
    }
    return EditorForm::eventFilter(watched, event);
}

void ParticipantPicker::_toggle(qint64 id, bool ticked) {
    if (_busy) return;
    if (!ticked)
        _selection.removeAll(id);
    else if (!_selection.contains(id) && _selection.size() < _placesLeft)
        _selection << id;
    _redraw();
}

void ParticipantPicker::_filter(const QString &search) {
    const QString wanted = search.toLower();
    bool any = false;
    for (Row *row : std::as_const(_rows)) {
        const bool shown = row->search.contains(wanted);
        row->setVisible(shown);
        any = any || shown;
    }
    _nobody->setVisible(!any);
}

void ParticipantPicker::_redraw() {
    _counter->setText(tr("%1 of %2 available places selected").arg(_selection.size()).arg(_placesLeft));
    _notice->setMessage(_error.value_or(QString()));
    _notice->setVisible(_error.has_value());
    _search->setEnabled(!_busy);
    const bool full = _selection.size() >= _placesLeft;
    for (Row *row : std::as_const(_rows)) {
        const bool ticked = row->id && _selection.contains(*row->id);
        row->box->setChecked(ticked);
        // A student without a usable id cannot be sent, so cannot be ticked.
        row->setEnabled(!_busy && row->id && (ticked || !full));
    }
    _cancel->setEnabled(!_busy);
    _submit->setEnabled(!_busy && !_selection.isEmpty());
    _submit->setText(_busy ? tr("Saving…") : tr("Add selected students"));
    _submit->setAccessibleName(_submit->text());
}

QCoro::Task<> ParticipantPicker::_save() {
    if (_busy || _selection.isEmpty()) co_return;
    _beginSave();
    co_await _endSave(_events->select(_competitionId, _selection), kSaveFailed);
}
