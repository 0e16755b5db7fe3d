#include "ui/events/results_view.h"
ResultsView::ResultsView(const EventResults &, bool, QWidget *parent) : QWidget(parent) {}
QString ResultsView::_elapsed(const Json &) { return {}; }
