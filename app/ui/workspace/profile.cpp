// The Institution profile section: the profile as loaded, and its editor,
// whose saved values are merged into the session's profile record so the
// institution name under the section title follows at once.

#include "data/workspace_requests.h"
#include "ui/common/dialogs.h"
#include "ui/common/form_fields.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/workspace/workspace.h"
#include "ui/common/listing_table.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kRequired = u"This field is required."_s;
const QString kInvalidEmail = u"Enter a valid email."_s;
const QString kInvalidWebsite = u"Enter a complete website URL."_s;

// The order is that of the editor. Each key is used three times: to look up the starting value, to
// choose the rule in fieldError and to find the entered value when saving. The number is the
// longest text accepted, and the last flag asks for a multi-line editor.
const QList<EditField> &profileFields() {
    static const QList<EditField> fields{
        {u"institutionName"_s, u"Institution name"_s, 255, false},
        {u"email"_s, u"Email"_s, 255, false},
        {u"phone"_s, u"Phone"_s, 255, false},
        {u"website"_s, u"Website (https://...)"_s, 255, false},
        {u"address"_s, u"Address"_s, 2000, false},
        {u"description"_s, u"About the institution"_s, 2000, true},
    };
    return fields;
}

// Accepts text without white space, with exactly one @ that has something before it, and with a
// dot inside the domain. It checks the form only, not whether the address exists.
bool validEmail(const QString &text) {
    static const QRegularExpression space(u"\\s"_s);
    if (text.contains(space) || text.count(u'@') != 1) return false;
    const qsizetype at = text.indexOf(u'@');
    if (at < 1) return false;
    const QString domain = text.mid(at + 1);
    // Looks for a dot that is neither the first nor the last character. In "b.co" the dot at 1 is
    // found; ".co" and "b." both fail, because their only dot lies outside the range searched.
    for (qsizetype i = 1; i + 1 < domain.size(); ++i)
        if (domain[i] == u'.') return true;
    return false;
}

// Needs a complete http or https address: a bare host name counts as relative and is refused, and
// so is a scheme with no host after it.
bool validWebsite(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

// The first rule a field's trimmed text breaks, or an empty text.
QString fieldError(const QString &key, const QString &text, bool required) {
    // Tested first, so an empty required email gets this message rather than the one about its
    // format. The website is optional and is checked only when something was entered.
    if (required && text.isEmpty()) return kRequired;
    if (key == u"email"_s && !validEmail(text)) return kInvalidEmail;
    if (key == u"website"_s && !text.isEmpty() && !validWebsite(text)) return kInvalidWebsite;
    return {};
}

QLabel *selectable(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// A round badge holding the school icon.
class Badge : public QWidget {
public:
    explicit Badge(QWidget *parent) : QWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = sectionInfo(Section::InstitutionProfile).accent;
        fill.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        // A 32-pixel icon at 16 leaves 16 on the far side too, which centres it in the 64-pixel
        // badge.
        painter.drawPixmap(QRect(16, 16, 32, 32),
                           glyphPixmap(Glyph::School, sectionInfo(Section::InstitutionProfile).accent, 32, devicePixelRatioF()));
    }
};

}  // namespace

// Shows the record read-only. The labels are filled once from the given profile, so later changes
// appear only when the view is built again.
QWidget *Workspace::_profileView(const Json &profile) {
    auto *scroll = verticalScrollArea();
    scroll->setObjectName(u"profileView"_s);
    QVBoxLayout *layout = scrollColumn(scroll, u"profileColumn"_s, {0, 0, 0, 0}, 20);
    QWidget *column = layout->parentWidget();

    // Header card: badge, name and status.
    auto *header = new QFrame(column);
    theme::makeCard(header);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 20, 24, 20);
    headerRow->setSpacing(18);
    headerRow->addWidget(new Badge(header), 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    auto *name = selectable(textOr(member(profile, "institution_name"), u"—"_s), header);
    name->setObjectName(u"profileName"_s);
    name->setFont(theme::barTitle());
    names->addWidget(name);
    const Json &status = member(profile, "status");
    // Without a status the label stays in place with an empty text.
    auto *state = selectable(textOr(status, QString()), header);
    state->setObjectName(u"profileStatus"_s);
    theme::setTextRole(state, theme::TextRole::Muted);
    names->addWidget(state);
    headerRow->addLayout(names, 1);
    layout->addWidget(header);

    // Institution information: label over value, "Not supplied" when empty.
    auto *lines = new QWidget;
    auto *linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(14);
    // Pairs each caption with the record's own key, so the last line reads "description" although
    // it is captioned About.
    const QList<std::pair<QString, const char *>> shown{
        {tr("Email"), "email"}, {tr("Phone"), "phone"}, {tr("Website"), "website"},
        {tr("Address"), "address"}, {tr("About"), "description"}};
    for (const auto &[label, key] : shown) {
        auto *caption = new QLabel(label, lines);
        caption->setFont(theme::caption());
        theme::setTextRole(caption, theme::TextRole::Muted);
        const Json &value = member(profile, key);
        const QString text = textOr(value, QString());
        // A missing value was already turned into an empty text, so it and a value stored as empty
        // are shown alike.
        auto *shownValue = selectable(text.isEmpty() ? tr("Not supplied") : text, lines);
        shownValue->setAccessibleName(label);
        shownValue->setAccessibleDescription(shownValue->text());
        auto *pair = new QVBoxLayout;
        pair->setSpacing(2);
        pair->addWidget(caption);
        pair->addWidget(shownValue);
        linesLayout->addLayout(pair);
    }
    layout->addWidget(_panel(tr("Institution information"), lines));

    auto *edit = new QPushButton(glyphIcon(Glyph::Pencil, Qt::white), tr("Edit institution profile"), column);
    edit->setAccessibleName(edit->text());
    edit->setCursor(Qt::PointingHandCursor);
    // The handler keeps its own copy of the profile, since the reference passed in need not last
    // until the click. Nothing waits for the returned task, so _profile has to watch for itself
    // whether the workspace still exists.
    connect(edit, &QPushButton::clicked, this, [this, profile] { _profile(profile); });
    _busyControl(edit);
    layout->addWidget(edit, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return scroll;
}

// Runs the edit from start to finish: ask for values, send them, merge the answer. The profile is
// taken by value because a coroutine may outlive the caller's object while it is suspended.
QCoro::Task<> Workspace::_profile(Json profile) {
    QPointer<Workspace> self(this);
    Json initial = profile.is_object() ? profile : Json::object();
    // The editor knows the name as institutionName but the record as institution_name; the other
    // fields share one key in both. Starting from an empty object when the profile is not one
    // makes this assignment valid.
    initial["institutionName"] = member(profile, "institution_name");
    QStringList required;
    required << u"institutionName"_s << u"email"_s;
    const QList<EditField> fields = profileFields();
    const auto values = co_await _edit(fields, initial, required);
    // No values means the dialog was dismissed. The workspace may also have been destroyed while
    // the dialog was open, so self is tested before any member is used.
    if (!values || !self) co_return;
    // The captures live in this function object and not in the coroutine's frame, so the object
    // must stay alive until the save has finished; that is why it is moved into _action and
    // awaited there.
    std::function<QCoro::Task<>()> save = [this, values]() -> QCoro::Task<> {
        QPointer<Workspace> self(this);
        const auto &v = *values;
        ApiCall call = workspace::updateProfile(v.value(u"institutionName"_s), v.value(u"email"_s),
                                                v.value(u"phone"_s), v.value(u"website"_s), v.value(u"address"_s),
                                                v.value(u"description"_s));
        const Json answer = co_await send(*_api, std::move(call));
        // The request suspends the coroutine again, so the workspace needs a second test before
        // _api or anything else of it is touched.
        if (!self) co_return;
        // The session keeps the same profile record; only its values change.
        if (const auto &session = _api->profile()) {
            const Json &data = member(answer, "data");
            // Copies what the server returned, not what was typed. Keys in the answer replace
            // those in the record and the others keep their values; if the data is not an object
            // the merge is skipped, yet the message and the reload still follow.
            if (data.is_object() && session->is_object())
                for (auto it = data.begin(); it != data.end(); ++it) (*session)[it.key()] = it.value();
        }
        _message(tr("Institution profile updated."));
        _reload();
    };
    co_await _action(std::move(save));
}

// Shows the form and yields the trimmed values by field key, or nothing when it is dismissed. The
// parameters are copies because the coroutine stays suspended while the dialog is open.
QCoro::Task<std::optional<QMap<QString, QString>>> Workspace::_edit(QList<EditField> fields, Json initial,
                                                                   QStringList required) {
    auto *dialog = new QDialog(window());
    dialog->setWindowTitle(tr("Edit institution profile"));
    dialog->setObjectName(u"profileEditor"_s);
    QVBoxLayout *outer = dialogFrame(dialog, dialog->windowTitle());

    auto *scroll = verticalScrollArea(dialog);
    QVBoxLayout *column = scrollColumn(scroll, u"profileFields"_s, {0, 0, 0, 0}, 4);
    QWidget *form = column->parentWidget();
    form->setMinimumWidth(500);

    // Exactly one of line and text is set, depending on the field's multiline flag; value() and
    // widget() depend on that. The pointers do not own the widgets, which belong to the form.
    struct Entry {
        EditField field;
        QLineEdit *line = nullptr;
        LimitedTextEdit *text = nullptr;
        QLabel *error = nullptr;
        QString value() const { return (line ? line->text() : text->toPlainText()).trimmed(); }
        QWidget *widget() const { return line ? static_cast<QWidget *>(line) : text; }
    };
    // Shared between this coroutine and the Save handler, so the list lasts as long as either
    // still needs it.
    auto entries = std::make_shared<QList<Entry>>();
    for (const EditField &field : fields) {
        Entry entry{field};
        auto *caption = new QLabel(field.label, form);
        caption->setFont(theme::fieldLabel());
        column->addWidget(caption);
        // The temporary key bytes live until the end of this statement, which is long enough for
        // the lookup.
        const Json &value = member(initial, field.key.toUtf8().constData());
        const QString start = textOr(value, QString());
        if (field.multiline) {
            entry.text = new LimitedTextEdit(field.limit, form);
            // The loaded text is cut to the limit before it is set, so a value of 2500 characters
            // starts as its first 2000.
            entry.text->setPlainText(start.left(field.limit));
        } else {
            entry.line = new QLineEdit(start, form);
            // Setting the maximum also cuts a longer text already in the line.
            entry.line->setMaxLength(field.limit);
            // Shows the beginning of a long value instead of its end.
            entry.line->setCursorPosition(0);
        }
        entry.widget()->setAccessibleName(field.label);
        caption->setBuddy(entry.widget());
        column->addWidget(entry.widget());
        entry.error = fieldMessage(form);
        entry.error->setContentsMargins(12, 0, 0, 0);
        column->addWidget(entry.error);
        column->addSpacing(10);
        *entries << entry;
    }
    column->addStretch(1);
    // Adds the scroll bar's width to the form's 500, so the bar does not take space from the
    // fields when it appears.
    scroll->setMinimumWidth(500 + scroll->verticalScrollBar()->sizeHint().width());
    outer->addWidget(scroll, 1);

    QHBoxLayout *buttons = dialogButtonRow(outer);
    auto *cancel = dialogButton(tr("Cancel"), DialogButton::Dismiss, dialog);
    auto *save = dialogButton(tr("Save"), DialogButton::Accept, dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(save);

    // Fit the window's height when there is room, else let the fields scroll.
    form->adjustSize();
    const int wanted = form->sizeHint().height() + 160;
    const int room = window() ? window()->height() - 48 : wanted;
    // A form 700 high wants 860; in a window 800 high the room is 752, so the dialog gets 752 and
    // the fields scroll. In a window 300 high the room is only 252 and the lower bound of 320
    // applies.
    dialog->resize(dialog->sizeHint().width(), qMax(320, qMin(wanted, room)));

    // Stays empty unless Save succeeds, so every other way of closing the dialog counts as a
    // cancel.
    auto result = std::make_shared<std::optional<QMap<QString, QString>>>();
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Checks all fields on each press rather than stopping at the first error, so every message is
    // brought up to date at once while the focus goes to the topmost invalid field.
    connect(save, &QPushButton::clicked, dialog, [dialog, entries, required, result] {
        QMap<QString, QString> values;
        QWidget *firstInvalid = nullptr;
        for (const Entry &entry : std::as_const(*entries)) {
            const QString value = entry.value();
            const QString error = fieldError(entry.field.key, value, required.contains(entry.field.key));
            // Called for valid fields as well, with an empty text, so that a message from an
            // earlier press is replaced.
            setFieldMessage(entry.widget(), entry.error, error);
            if (!error.isEmpty() && !firstInvalid) firstInvalid = entry.widget();
            values.insert(entry.field.key, value);
        }
        if (firstInvalid) {
            firstInvalid->setFocus(Qt::OtherFocusReason);
            // Leaves the dialog open and the result empty, with the entered texts untouched for
            // correction.
            return;
        }
        *result = values;
        // Comes after the result is stored, because closing the dialog lets the coroutine go on
        // and read it.
        dialog->accept();
    });
    if (!entries->isEmpty()) entries->first().widget()->setFocus();
    co_await showDialog(dialog);
    // Reads only the shared result; the dialog and its widgets are not touched once it has closed.
    co_return *result;
}
