#pragma once
// The editor that creates one class of the institution.

#include "data/workspace_requests.h"
#include "ui/common/session_dialog.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class ErrorNotice;
class InstitutionApi;
class LimitedField;
class QPushButton;

// Creates one class of the institution: a name and an optional level.
// Emits finished(true) once the class was created and finished(false) on
// "Cancel"; the window it sits in closes on either.
class ClassEditor : public EditorForm {
    Q_OBJECT
public:
    explicit ClassEditor(InstitutionApi *api, QWidget *parent = nullptr);


private:
    QCoro::Task<> _save();
    QCoro::Task<> _send(ApiCall call);
    void _redraw() override;

    InstitutionApi *_api;

    ErrorNotice *_notice;
    LimitedField *_name;
    LimitedField *_level;
    QPushButton *_cancel;
    QPushButton *_submit;
};
