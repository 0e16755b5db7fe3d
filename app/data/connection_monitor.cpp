#include "data/connection_monitor.h"

#include "data/institution_api.h"

#include <QNetworkInformation>

#include <algorithm>

ConnectionMonitor::ConnectionMonitor(InstitutionApi *api, QObject *parent)
    // A session was made with the server, so it has been reached.
    : QObject(parent), _reached(api->isAuthenticated()) {
    api->setConnection(this);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &ConnectionMonitor::_retryNow);
    connect(api, &InstitutionApi::serverReached, this, [this](bool reached) {
        if (reached) _reached = true;
        _setOffline(!reached);
    });
    QTimer::singleShot(0, this, &ConnectionMonitor::_loadSystemInformation);
}

void ConnectionMonitor::_loadSystemInformation() {
    // Not every platform has a backend; without one only failed exchanges tell.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) return;
    QNetworkInformation *system = QNetworkInformation::instance();
    if (!system || !system->supports(QNetworkInformation::Feature::Reachability)) return;
    using Reachability = QNetworkInformation::Reachability;
    const auto follow = [this](Reachability reachability) {
        if (reachability == Reachability::Disconnected) {
            // A server that answers is reachable whatever the system says
            // (one on this device, for instance): only a change counts then.
            _setOffline(true);
        } else if (reachability != Reachability::Unknown && _offline) {
            // A network again: no need to wait for the next retry.
            _nextMs = _baseMs;
            _retryNow();
        }
    };
    connect(system, &QNetworkInformation::reachabilityChanged, this, follow);
    if (system->reachability() == Reachability::Disconnected && !_reached) _setOffline(true);
}

void ConnectionMonitor::_setOffline(bool offline) {
    if (offline == _offline) return;
    _offline = offline;
    _timer.stop();
    _nextMs = _baseMs;
    if (offline) _schedule();
    emit offlineChanged(offline);
}

void ConnectionMonitor::_schedule() {
    const int delay = _nextMs;
    _nextMs = std::min(_nextMs * 2, _baseMs * kMaxRetryFactor);
    _timer.start(delay);
    emit retryScheduled(delay);
}

void ConnectionMonitor::_retryNow() {
    if (!_offline) return;
    // The next one is planned before this one runs: a retry that finds no
    // connection only confirms what is known.
    _schedule();
    emit retryDue();
}
