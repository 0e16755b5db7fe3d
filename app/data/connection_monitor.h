#pragma once
// Whether the program is offline, and when to try loading again.
//
// Offline starts when an exchange with the server fails for want of a
// connection, or when the system's network information (where the platform
// offers it) says the device is disconnected; it ends as soon as an
// exchange reaches the server again. While offline, retryDue() asks the
// screen shown to load again after 1, 2, 4 … seconds, at most 60 apart;
// the system reporting a network again asks at once. Nothing else is sent
// on the program's behalf: changes are never kept to be sent later. The
// client it follows refuses changes while offline (see
// InstitutionApi::setConnection), and a batch waits for the connection.

#include <QObject>
#include <QTimer>

class InstitutionApi;

class ConnectionMonitor : public QObject {
    Q_OBJECT
public:
    // The first wait before a retry; each one after it doubles, up to
    // kMaxRetryFactor times the first.
    static constexpr int kRetryBaseMs = 1000;
    static constexpr int kMaxRetryFactor = 60;

    // Follows `api`'s exchanges, and is `api`'s monitor from now on. The system's network information is loaded
    // once control returns to the event loop, so that it never delays start.
    explicit ConnectionMonitor(InstitutionApi *api, QObject *parent = nullptr);

    bool offline() const { return _offline; }
    // The first wait before a retry; shorter in tests.
    void setRetryBase(int ms) { _baseMs = ms; }

signals:
    void offlineChanged(bool offline);
    // Time to load the shown screen again.
    void retryDue();
    // The next retry comes after `delayMs`.
    void retryScheduled(int delayMs);

private:
    void _loadSystemInformation();
    void _setOffline(bool offline);
    void _schedule();
    void _retryNow();

    bool _offline = false;
    bool _reached = false;  // some exchange has reached the server
    int _baseMs = kRetryBaseMs;
    int _nextMs = kRetryBaseMs;
    QTimer _timer;
};
