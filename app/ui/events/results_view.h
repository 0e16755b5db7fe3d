#pragma once
#include "data/event_repository.h"
#include <QWidget>
class ResultsView : public QWidget {
    Q_OBJECT
public:
    ResultsView(const EventResults &results, bool competition, QWidget *parent = nullptr);
    static QString _elapsed(const Json &value);
};
