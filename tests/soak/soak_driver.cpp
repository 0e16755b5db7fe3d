// soak_driver: drives the real program in-process for a while with random
// input from a seed, against a sandbox server that fails and answers late,
// and stops at the first fault it sees.
//
// It builds the window the program builds at start (startApplicationAt),
// signs in with the sandbox's demo account, then repeatedly picks a visible,
// enabled control of what is shown (buttons, menu entries, fields, check
// boxes, lists, rows) or a key (Escape, Enter, Tab, Back) and uses it, types
// ordinary and hostile text, and answers the file dialogs with real files,
// good and bad. Every action is written to the action file before it is
// done, so after a crash the last ones can be read there.
//
// Faults it reports itself (exit status 1, "SOAK FAILURE: …" on standard
// error): a Qt or coroutine warning about a destroyed object or a task left
// running, a change request that reached the server twice for one action
// (read from the sandbox's JSON request log), and the memory the program
// holds (the heap in use, see MemoryFigures) growing by more than 10 MiB from
// the measuring point to the end (the lowest figure of a minute after that
// point against the lowest of the last minute). Crashes and sanitizer
// reports are seen by the script that runs it. Memory is printed at the
// measuring point, every five minutes after it and at the end, resident
// memory with its parts beside the heap in use, so a growth can be told apart.
//
// Usage: soak_driver --address URL --request-log FILE --actions FILE
//                    --seed N --seconds S [--scratch FOLDER]

#include "demo_account.h"
#include "main.h"
#include "test_server.h"
#include "ui/events/results_report.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include "ui/common/desktop_services.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>
#include <unistd.h>
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 kMaxGrowthBytes = 10 * 1024 * 1024;
// Between the measuring point and the end, memory is reported this often.
constexpr qint64 kReportEvery = 5 * 60 * 1000;

// Under AddressSanitizer freed blocks wait in quarantine (hundreds of MiB)
// and its heap keeps no figure of what is in use, so nothing measured says
// what the program holds; there LeakSanitizer, which reports every block
// left at exit, takes the place of the growth check.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kCheckGrowth = false;
#else
constexpr bool kCheckGrowth = true;
#endif

// ---------------------------------------------------------------- faults in messages

// Warnings that mean the program let an object go while something still
// used it, or left a task running: the first one ends the soak.
bool isFaultMessage(const QString &message) {
    static const QStringList patterns = {
        QStringLiteral("destroyed while"),       // "QThread: Destroyed while thread is still running", …
        QStringLiteral("Destroyed while"),
        QStringLiteral("QCoro"),                 // any message of the coroutine library
        QStringLiteral("still running"),
        QStringLiteral("Unexpected null receiver"),
        QStringLiteral("deleted while"),
        QStringLiteral("QObject::"),             // connect/disconnect/timer/thread misuse
        QStringLiteral("QBasicTimer"),
        QStringLiteral("QSocketNotifier"),
    };
    // The program's own warnings that are expected during a soak and say
    // nothing about such a fault. (None so far match a pattern above.)
    static const QStringList expected = {};
    for (const QString &text : expected)
        if (message.contains(text)) return false;
    for (const QString &pattern : patterns)
        if (message.contains(pattern)) return true;
    return false;
}

QString &pendingFault() {
    static QString fault;
    return fault;
}

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message) {
    static const char *const names[] = {"debug", "warning", "critical", "fatal", "info"};
    std::fprintf(stderr, "%s: %s\n", names[std::min<int>(type, 4)], qUtf8Printable(message));
    std::fflush(stderr);
    if (type != QtDebugMsg && type != QtInfoMsg && pendingFault().isEmpty() && isFaultMessage(message))
        pendingFault() = QStringLiteral("warning: ") + message;
    if (type == QtFatalMsg) std::abort();
}

// ---------------------------------------------------------------- memory

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// What the allocator has handed out and not had back: the memory the
// program holds. -1 where it is not known (AddressSanitizer has its own
// heap; other C libraries do not tell).
qint64 heapInUseBytes() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

QString mib(qint64 bytes) { return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MiB"); }

// The parts of resident memory: anonymous pages (the heap, stacks, the
// allocator's own maps: memory of this process alone) and pages of mapped
// files (library code and font files, read in the first time a code path or a
// font is used, shared with other processes and dropped by the system when
// it needs the room). Empty where the system does not tell them apart.
QString residentParts() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return {};
    qint64 anonymous = -1;
    qint64 files = -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2) continue;
        if (fields[0] == "RssAnon:") anonymous = fields[1].toLongLong() * 1024;
        if (fields[0] == "RssFile:") files = fields[1].toLongLong() * 1024;
    }
    if (anonymous < 0 || files < 0) return {};
    return QStringLiteral("anonymous %1, mapped files %2").arg(mib(anonymous), mib(files));
}

// The memory the growth check follows, and the figures printed beside it.
//
// It follows the heap in use where that is known, not resident memory.
// Resident memory also counts pages of library code and fonts read in the
// first time a code path or a script is met (several MiB over a long run)
// and freed memory glibc keeps instead of handing it back (it returns
// little of a fragmented heap), so it rises for half an hour with nothing
// held; a leak, or a cache that fills without bound, raises the heap in use.
// Both are printed, with resident memory's parts.
struct MemoryFigures {
    qint64 resident = 0;
    qint64 heap = -1;

    static MemoryFigures now() { return {residentBytes(), heapInUseBytes()}; }
    qint64 followed() const { return heap >= 0 ? heap : resident; }
    QString followedName() const { return heap >= 0 ? QStringLiteral("heap in use") : QStringLiteral("resident memory"); }

    QString report() const {
        QString text = QStringLiteral("resident %1").arg(mib(resident));
        const QString parts = residentParts();
        if (!parts.isEmpty()) text += QStringLiteral(" (") + parts + u')';
        if (heap >= 0) text += QStringLiteral(", heap in use ") + mib(heap);
        return text;
    }
};

// ---------------------------------------------------------------- the files offered in file dialogs

struct Fixtures {
    QStringList open;  // files to choose in open dialogs, good and bad
    QString saveFolder;
};

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

Fixtures makeFixtures(const QString &folder) {
    Fixtures fixtures;
    QDir(folder).mkpath(QStringLiteral("saved"));
    fixtures.saveFolder = folder + QStringLiteral("/saved");

    const QString pdf = folder + QStringLiteral("/receipt.pdf");
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("Receipt 4471 · KES 12,000.00"));
    }
    const QString png = folder + QStringLiteral("/receipt.png");
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawText(20, 100, QStringLiteral("Paid 12,000.00"));
    }
    if (!image.save(png)) qFatal("cannot write %s", qPrintable(png));

    // Questions whose bodies all differ in size, so two identical requests
    // of one import are a fault, never two different questions.
    QByteArray csv = "question_text,option_a,option_b,option_c,option_d,correct_answer,points\n";
    for (int i = 1; i <= 6; ++i)
        csv += "Which gas law is number " + QByteArray(i * 3, 'x') + "?,Boyle,Charles,Avogadro,Dalton,A," +
               QByteArray::number(i) + "\n";
    const QString questions = folder + QStringLiteral("/questions.csv");
    writeFile(questions, csv);
    const QString badCsv = folder + QStringLiteral("/broken.csv");
    writeFile(badCsv, "question_text;option_a\n\"unclosed,\xff\xfe\n=cmd|' /C calc'!A0;<b>x</b>\n");
    const QString empty = folder + QStringLiteral("/empty.pdf");
    writeFile(empty, QByteArray());
    const QString notPdf = folder + QStringLiteral("/notes.pdf");
    writeFile(notPdf, "This is a plain text file with a .pdf name.\n");
    const QString emptyCsv = folder + QStringLiteral("/empty.csv");
    writeFile(emptyCsv, QByteArray());
    fixtures.open = {pdf, png, questions, badCsv, empty, notPdf, emptyCsv,
                     folder + QStringLiteral("/missing.pdf")};  // gone by the time it is read
    return fixtures;
}

// ---------------------------------------------------------------- texts typed

QString randomText(QRandomGenerator &random) {
    static const QStringList hostile = {
        QString(),
        QString(10000, u'x'),
        QStringLiteral("مرحبا بالعالم – שלום עולם"),
        QStringLiteral("\u202Egnp.exe \u200F\u200E"),
        QString::fromUtf8("👩‍👩‍👧 🎉 🧪"),
        QStringLiteral("<b>x</b>"),
        QStringLiteral("=cmd|' /C calc'!A0"),
        QStringLiteral("<img src=x onerror=alert(1)>"),
        QStringLiteral("   "),
        QStringLiteral("0"),
        QStringLiteral("-1"),
        QStringLiteral("99999999999999999999999"),
        QStringLiteral("1e309"),
        QStringLiteral("NaN"),
        QStringLiteral("2026-02-30"),
        QStringLiteral("'; DROP TABLE contests; --"),
        QStringLiteral("%s%n%x"),
        QStringLiteral("line one\nline two\r\n\tthree"),
        QStringLiteral("admin@mwangaza.example"),
        QStringLiteral("Chemistry Olympiad 2027"),
        QStringLiteral("25"),
        QStringLiteral("+254700000001"),
        QStringLiteral("MPESA-QX4471"),
        QStringLiteral("2027-03-15 09:00"),
    };
    if (random.bounded(4) == 0) {
        // Random printable characters, some of them outside ASCII: from a
        // fixed set of many scripts, combining marks, direction controls,
        // invisible, separator and unassigned characters. A fixed set,
        // because the toolkit keeps every glyph it has drawn, and each new
        // script's fall-back font, for the whole run: drawing from thousands
        // of code points would grow memory all through the run without any
        // of it being the program's.
        static const QString beyondAscii = QStringLiteral(
            "éüñßøåçÆ€£¥©®°±µ¶§¿¡łśżčřőŷǅ"
            "e\u0301a\u0308o\u0323\u0336"
            "αβγΔΩπЖщЯЁ"
            "שלוםمرحبا"
            "नमस्तेสวัสดีქართ"
            "\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069"
            "\u200B\u200C\u200D\u00AD\u00A0\u2028\u2029\u0378\u05FF"
            "–—…‘’“”•‰←→↑↓∑√∞≠≤≥─│┌☃★♥✓⺀⼀");
        QString text;
        const int length = random.bounded(1, 60);
        for (int i = 0; i < length; ++i)
            text += random.bounded(5) == 0 ? beyondAscii[random.bounded(int(beyondAscii.size()))]
                                           : QChar(char16_t(random.bounded(0x20, 0x7F)));
        return text;
    }
    return hostile[random.bounded(int(hostile.size()))];
}

// ---------------------------------------------------------------- the driver

struct Action {
    int number = 0;
    QDateTime start;   // UTC
    QDateTime end;     // when the program had no request left under way
    bool isolated = false;  // no other action overlapped it
    QString text;
};

class Soak : public QObject {
public:
    Soak(QString address, QString requestLog, QString actionFile, quint64 seed, int seconds, QString scratch)
        : _address(std::move(address)),
          _requestLog(std::move(requestLog)),
          _actionFile(std::move(actionFile)),
          _random(seed),
          _seconds(seconds),
          _fixtures(makeFixtures(scratch)) {}

    int run();

private:
    void _tick();
    void _act();
    bool _settled() const;
    void _record(const QString &text);
    void _checkRequests(const Action &action);
    void _fail(const QString &reason);

    QList<QWidget *> _candidates(QWidget *scope) const;
    QWidget *_scope() const;
    bool _signIn();
    void _use(QWidget *control);
    void _type(QWidget *field);
    void _key(QWidget *target);
    QString _describe(const QWidget *widget) const;

    template <typename F>
    void _later(QWidget *target, F &&doIt) {
        // Done from the event loop, so a control that opens a nested loop
        // (a menu) leaves the driver's timer running.
        QPointer<QWidget> guard(target);
        QTimer::singleShot(0, this, [guard, doIt = std::forward<F>(doIt)]() mutable {
            if (guard) doIt(guard.data());
        });
    }

    QString _address, _requestLog, _actionFile;
    QRandomGenerator _random;
    int _seconds;
    Fixtures _fixtures;

    std::unique_ptr<QWidget> _window;
    QFile _actions;
    QElapsedTimer _clock;
    QTimer _timer;
    std::optional<Action> _current;
    int _burst = 0;             // actions left to do without waiting for the server
    bool _overlapped = false;   // the current action began before the last was settled
    int _count = 0;
    int _answersDue = 0;        // file dialog answers not yet given
    qint64 _logOffset = 0;
    qint64 _requests = 0;
    qint64 _markAt = 0;         // ms into the run where memory is first measured
    std::optional<MemoryFigures> _mark;  // memory at the measuring point
    // The growth check compares the lowest figure followed in a window after
    // the measuring point with the lowest in the run's last window of the
    // same length: a passing peak (a report being drawn, a long answer being
    // read) moves neither, while memory kept raises the second.
    qint64 _floorWindow = 0;    // ms
    qint64 _lastSampleAt = -1;  // ms into the run of the last sample
    qint64 _markFloor = -1;
    qint64 _endFloor = -1;
    qint64 _nextReportAt = 0;   // ms into the run of the next memory line
    QString _failure;
    int _exit = 0;
};

int Soak::run() {
    _actions.setFileName(_actionFile);
    if (!_actions.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(_actionFile));
    QFile log(_requestLog);
    if (log.open(QIODevice::ReadOnly)) _logOffset = log.size();

    // File dialogs answer later with one of the files, or as cancelled; the
    // browser opens nothing.
    desktop::provideFileDialog([](void *, bool save, const char *, const char *, const char *,
                                  desktop::SystemFileAnswer answer, void *context) {
        auto *soak = static_cast<Soak *>(qApp->property("soak").value<QObject *>());
        QRandomGenerator &random = soak->_random;
        QString path;
        if (random.bounded(4) != 0)
            path = save ? soak->_fixtures.saveFolder + QStringLiteral("/saved-%1.csv").arg(random.bounded(3))
                        : soak->_fixtures.open[random.bounded(int(soak->_fixtures.open.size()))];
        soak->_record(QStringLiteral("  the %1 dialog answers %2")
                          .arg(save ? QStringLiteral("save") : QStringLiteral("open"),
                               path.isEmpty() ? QStringLiteral("cancel") : QFileInfo(path).fileName()));
        ++soak->_answersDue;
        QTimer::singleShot(random.bounded(400), qApp, [soak, answer, context, path] {
            --soak->_answersDue;
            answer(context, path.isEmpty() ? nullptr : path.toUtf8().constData());
        });
    });
    desktop::provideSaveDialog([](void *, const char *, const char *, const char *filters, const char *selected,
                                  desktop::SystemSaveAnswer answer, void *context) {
        auto *soak = static_cast<Soak *>(qApp->property("soak").value<QObject *>());
        QRandomGenerator &random = soak->_random;
        QString path;
        if (random.bounded(4) != 0) path = soak->_fixtures.saveFolder + QStringLiteral("/saved-%1").arg(random.bounded(3));
        Q_UNUSED(filters);
        const QString filter = QString::fromUtf8(selected ? selected : "");
        soak->_record(QStringLiteral("  the save dialog answers %1").arg(path.isEmpty() ? QStringLiteral("cancel") : QFileInfo(path).fileName()));
        ++soak->_answersDue;
        QTimer::singleShot(random.bounded(400), qApp, [soak, answer, context, path, filter] {
            --soak->_answersDue;
            answer(context, path.isEmpty() ? nullptr : path.toUtf8().constData(),
                   path.isEmpty() ? nullptr : filter.toUtf8().constData());
        });
    });
    desktop::setUrlOpener([this](const QUrl &url) {
        const bool opens = _random.bounded(2) == 0;
        _record(QStringLiteral("  opening %1 %2").arg(url.toString(), opens ? QStringLiteral("works") : QStringLiteral("fails")));
        return opens;
    });
    qApp->setProperty("soak", QVariant::fromValue<QObject *>(this));

    _window = std::make_unique<QWidget>();
    startApplicationAt(_window.get(), _address);
    _window->resize(_random.bounded(2) ? QSize(1366, 864) : QSize(800, 600));
    _window->show();

    _markAt = _seconds >= 180 ? 120000 : qint64(_seconds) * 1000 / 3;
    _floorWindow = std::min<qint64>(60000, (qint64(_seconds) * 1000 - _markAt) / 4);
    _clock.start();
    connect(&_timer, &QTimer::timeout, this, [this] { _tick(); });
    _timer.start(15);
    QApplication::exec();

    // Closing the window as the user would, then letting every deferred
    // deletion run: a warning here is a fault too.
    _window.reset();
    QElapsedTimer closing;
    closing.start();
    while (closing.elapsed() < 1500) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (_failure.isEmpty() && !pendingFault().isEmpty()) _fail(pendingFault());
    return _exit;
}

// Ends the run. (Not quit(): that asks the windows to close first, and a
// form holding a draft may keep its window open, and the run going.)
void stopRunning() { QCoreApplication::exit(0); }

void Soak::_fail(const QString &reason) {
    if (!_failure.isEmpty()) return;
    _failure = reason;
    _exit = 1;
    std::fprintf(stderr, "SOAK FAILURE: %s\n", qUtf8Printable(reason));
    std::fflush(stderr);
    _timer.stop();
    stopRunning();
}

void Soak::_record(const QString &text) {
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                            QByteArray::number(_count) + ' ' + text.left(300).toUtf8().replace('\n', "\\n") + '\n';
    _actions.write(line);
    _actions.flush();
}

// Whether the program has no request under way, nor one about to start:
// an action's requests may follow a file dialog's answer or a short timer.
bool Soak::_settled() const {
    if (_answersDue > 0 || _current->start.msecsTo(QDateTime::currentDateTimeUtc()) < 500) return false;
    for (const QNetworkAccessManager *client : _window->findChildren<QNetworkAccessManager *>())
        for (const QNetworkReply *reply : client->findChildren<QNetworkReply *>())
            if (reply->isRunning()) return false;
    return true;
}

void Soak::_tick() {
    if (!pendingFault().isEmpty()) return _fail(pendingFault());
    const qint64 elapsed = _clock.elapsed();
    if (!_mark && elapsed >= _markAt) {
        _mark = MemoryFigures::now();
        std::printf("memory at %lld s: %s\n", _markAt / 1000, qPrintable(_mark->report()));
        std::fflush(stdout);
        _nextReportAt = _markAt + kReportEvery;
    } else if (_mark && elapsed >= _nextReportAt && elapsed < qint64(_seconds) * 1000) {
        std::printf("memory at %lld s: %s\n", _nextReportAt / 1000, qPrintable(MemoryFigures::now().report()));
        std::fflush(stdout);
        _nextReportAt += kReportEvery;
    }
    if (kCheckGrowth && _mark && elapsed - _lastSampleAt >= 250) {
        _lastSampleAt = elapsed;
        const qint64 held = MemoryFigures::now().followed();
        const auto lower = [held](qint64 &floor) { floor = floor < 0 ? held : std::min(floor, held); };
        if (elapsed < _markAt + _floorWindow) lower(_markFloor);
        if (elapsed >= qint64(_seconds) * 1000 - _floorWindow) lower(_endFloor);
    }
    if (_current) {
        const bool settled = _settled();
        const bool late = _current->start.msecsTo(QDateTime::currentDateTimeUtc()) > 40000;
        if (!settled && !late && _burst == 0) return;
        if (settled && !_overlapped) {
            // No other action's requests can be in this window: the
            // duplicate check holds for it.
            _current->end = QDateTime::currentDateTimeUtc();
            _current->isolated = _burst == 0;
        }
        if (_current->isolated) _checkRequests(*_current);
        _overlapped = !settled;
        _current.reset();
        if (!_failure.isEmpty()) return;
    }
    if (elapsed >= qint64(_seconds) * 1000) {
        _timer.stop();
        _checkRequests(Action{});  // counts the rest
        const MemoryFigures end = MemoryFigures::now();
        std::printf("actions: %d\nrequests: %lld\nmemory at the end: %s\n", _count, _requests,
                    qPrintable(end.report()));
        if (_mark) {
            std::printf("growth from %lld s: resident %s%s\n", _markAt / 1000, qPrintable(mib(end.resident - _mark->resident)),
                        qPrintable(end.heap >= 0 ? QStringLiteral(", heap in use ") + mib(end.heap - _mark->heap)
                                                 : QString()));
        }
        const bool floors = _markFloor >= 0 && _endFloor >= 0;
        if (floors) {
            std::printf("lowest %s: %s in the %lld s from %lld s, %s in the last %lld s\n",
                        qPrintable(end.followedName()), qPrintable(mib(_markFloor)), _floorWindow / 1000,
                        _markAt / 1000, qPrintable(mib(_endFloor)), _floorWindow / 1000);
        }
        std::fflush(stdout);
        if (kCheckGrowth && floors && _endFloor - _markFloor > kMaxGrowthBytes)
            return _fail(QStringLiteral("%1 grew by %2 from %3 s to the end (its lowest %4 in the %5 s from then, %6 in the last %5 s)")
                             .arg(end.followedName(), mib(_endFloor - _markFloor))
                             .arg(_markAt / 1000)
                             .arg(mib(_markFloor))
                             .arg(_floorWindow / 1000)
                             .arg(mib(_endFloor)));
        stopRunning();
        return;
    }
    _act();
}

// Reads the request log's new lines; two identical change requests
// (method, path and body, by its size and digest) answered within one
// isolated action are a request sent twice for one action. (The body counts:
// duplicating a contest sends its questions to one path, and two of them
// may well be the same size.)
void Soak::_checkRequests(const Action &action) {
    QFile log(_requestLog);
    if (!log.open(QIODevice::ReadOnly)) return _fail(QStringLiteral("the request log cannot be read"));
    log.seek(_logOffset);
    std::map<std::tuple<std::string, std::string, qint64, std::string>, int> seen;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine();
        if (!line.endsWith('\n')) break;  // still being written; read with the next action
        const Json entry = Json::parse(line.toStdString(), nullptr, false);
        if (!entry.is_object()) return _fail(QStringLiteral("the request log has a line that is not JSON: ") + QString::fromUtf8(line));
        const QDateTime time = QDateTime::fromString(QString::fromStdString(entry.value("time", "")), Qt::ISODateWithMs);
        if (action.end.isValid() && time > action.end) break;  // the next action's; read then
        _logOffset = log.pos();
        ++_requests;
        if (!action.isolated) continue;
        const std::string method = entry.value("method", "");
        const std::string path = entry.value("path", "");
        if (method == "GET" || method == "HEAD" || path == "/api/auth/login") continue;
        if (time < action.start) continue;
        const auto key =
            std::make_tuple(method, path, entry.value("bodyBytes", qint64(-1)), entry.value("bodyDigest", std::string()));
        if (++seen[key] == 2)
            return _fail(QStringLiteral("%1 %2 (%3 bytes) reached the server twice for action %4: %5")
                             .arg(QString::fromStdString(method), QString::fromStdString(path))
                             .arg(std::get<2>(key))
                             .arg(action.number)
                             .arg(action.text));
    }
}

// What the user can reach now: the open popup menu, else the open modal
// dialog, else the window.
QWidget *Soak::_scope() const {
    if (QWidget *popup = QApplication::activePopupWidget()) return popup;
    if (QWidget *modal = QApplication::activeModalWidget()) return modal;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QDialog *>(top)) return top;
    return _window.get();
}

QList<QWidget *> Soak::_candidates(QWidget *scope) const {
    QList<QWidget *> controls;
    for (QWidget *widget : scope->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != scope->window()) continue;
        if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget) ||
            qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
            qobject_cast<QTextEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget) ||
            qobject_cast<QAbstractItemView *>(widget))
            controls.append(widget);
    }
    // Fields inside spin boxes and combo boxes are used through their owner.
    controls.removeIf([](QWidget *w) {
        return qobject_cast<QLineEdit *>(w) &&
               (qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || qobject_cast<QComboBox *>(w->parentWidget()));
    });
    return controls;
}

QString Soak::_describe(const QWidget *widget) const {
    QString name = widget->accessibleName();
    if (name.isEmpty()) name = widget->objectName();
    if (name.isEmpty())
        if (auto *button = qobject_cast<const QAbstractButton *>(widget)) name = button->text();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), name.left(60));
}

bool Soak::_signIn() {
    auto *email = _window->findChild<QLineEdit *>(QStringLiteral("email"));
    auto *password = _window->findChild<QLineEdit *>(QStringLiteral("password"));
    if (!email || !password || !email->isVisible() || !email->isEnabled() || _scope() != _window.get()) return false;
    // Mostly the demo account; now and then a wrong password.
    if (_random.bounded(10) == 0) return false;
    _record(QStringLiteral("sign in as the demo administrator"));
    typeDemoSignIn(email, password);
    return true;
}

void Soak::_act() {
    ++_count;
    _current = Action{_count, QDateTime::currentDateTimeUtc(), {}, false, {}};
    if (_burst > 0) --_burst;
    else if (_random.bounded(8) == 0) _burst = _random.bounded(1, 4);  // a few actions without waiting
    if (_signIn()) {
        _current->text = QStringLiteral("sign in");
        return;
    }
    // A print asked for by this action goes to a file in the scratch folder
    // (or is cancelled) instead of the system's print dialog, which would
    // print to a file wherever it is told.
    answerNextPrint(_random.bounded(4) != 0
                        ? std::optional<QString>(_fixtures.saveFolder +
                                                 QStringLiteral("/printed-%1.pdf").arg(_random.bounded(3)))
                        : std::nullopt);
    QWidget *scope = _scope();
    const QList<QWidget *> controls = _candidates(scope);
    const int roll = _random.bounded(100);
    if (controls.isEmpty() || roll < 12) {
        _key(scope);
        return;
    }
    _use(controls[_random.bounded(int(controls.size()))]);
}

void Soak::_key(QWidget *scope) {
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *name;
    };
    static const Key keys[] = {
        {Qt::Key_Escape, Qt::NoModifier, "Escape"},   {Qt::Key_Return, Qt::NoModifier, "Enter"},
        {Qt::Key_Tab, Qt::NoModifier, "Tab"},         {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
        {Qt::Key_Left, Qt::AltModifier, "Alt+Left (Back)"}, {Qt::Key_Space, Qt::NoModifier, "Space"},
        {Qt::Key_Down, Qt::NoModifier, "Down"},
    };
    const Key &key = keys[_random.bounded(int(std::size(keys)))];
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window() != scope->window()) target = scope;
    _current->text = QStringLiteral("key %1 on %2").arg(QLatin1String(key.name), _describe(target));
    _record(_current->text);
    _later(target, [key](QWidget *widget) { QTest::keyClick(widget, key.key, key.modifiers); });
}

void Soak::_use(QWidget *control) {
    if (qobject_cast<QLineEdit *>(control) || qobject_cast<QTextEdit *>(control) ||
        qobject_cast<QPlainTextEdit *>(control) || qobject_cast<QAbstractSpinBox *>(control))
        return _type(control);
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        const int steps = _random.bounded(1, 4);
        const bool up = _random.bounded(3) == 0;
        _current->text = QStringLiteral("choose %1 %2 in %3").arg(steps).arg(up ? QStringLiteral("up") : QStringLiteral("down"), _describe(combo));
        _record(_current->text);
        _later(combo, [steps, up](QWidget *widget) {
            widget->setFocus();
            for (int i = 0; i < steps; ++i) QTest::keyClick(widget, up ? Qt::Key_Up : Qt::Key_Down);
        });
        return;
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
        QAbstractItemModel *model = view->model();
        const int rows = model ? model->rowCount(view->rootIndex()) : 0;
        if (rows == 0) return _key(view);
        const int row = _random.bounded(rows);
        const int how = _random.bounded(3);  // click, double-click, Enter
        _current->text = QStringLiteral("%1 row %2 of %3")
                             .arg(how == 0 ? QStringLiteral("click") : how == 1 ? QStringLiteral("double-click") : QStringLiteral("Enter on"), QString::number(row),
                                  _describe(view));
        _record(_current->text);
        _later(view, [row, how](QWidget *widget) {
            auto *view = static_cast<QAbstractItemView *>(widget);
            if (!view->model() || row >= view->model()->rowCount(view->rootIndex())) return;
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            view->scrollTo(index);
            const QPoint centre = view->visualRect(index).center();
            view->setFocus();
            if (how == 0) QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
            else if (how == 1) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
            else {
                view->setCurrentIndex(index);
                QTest::keyClick(view, Qt::Key_Return);
            }
        });
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        const bool keyboard = _random.bounded(4) == 0;
        _current->text = QStringLiteral("%1 %2").arg(keyboard ? QStringLiteral("Space on") : QStringLiteral("click"), _describe(button));
        _record(_current->text);
        _later(button, [keyboard](QWidget *widget) {
            auto *button = static_cast<QAbstractButton *>(widget);
            if (keyboard) {
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Space);
                return;
            }
            for (QWidget *above = button->parentWidget(); above; above = above->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(above)) area->ensureWidgetVisible(button);
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        });
        return;
    }
    _key(control);
}

void Soak::_type(QWidget *field) {
    const QString text = randomText(_random);
    const bool replace = _random.bounded(3) != 0;
    const bool submit = _random.bounded(4) == 0;
    _current->text = QStringLiteral("type %1 chars \"%2\" into %3%4")
                         .arg(text.size())
                         .arg(text.left(40), _describe(field), submit ? QStringLiteral(", then Enter") : QString());
    _record(_current->text);
    _later(field, [text, replace, submit](QWidget *widget) {
        widget->setFocus();
        if (replace) QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        bool ascii = text.size() < 200;
        for (QChar c : text) ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
        if (ascii) QTest::keyClicks(widget, text);
        else {
            // Long or non-ASCII text is pasted, as a user would bring it in.
            QApplication::clipboard()->setText(text);
            QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
        }
        if (submit) QTest::keyClick(widget, Qt::Key_Return);
    });
}

}  // namespace

int main(int argc, char *argv[]) {
    qInstallMessageHandler(messageHandler);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Molvaro Institutions"));

    QCommandLineParser parser;
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("The sandbox's API address."), QStringLiteral("url"));
    const QCommandLineOption requestLog(QStringLiteral("request-log"), QStringLiteral("The sandbox's JSON request log."), QStringLiteral("file"));
    const QCommandLineOption actions(QStringLiteral("actions"), QStringLiteral("Where every action is written."), QStringLiteral("file"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("The random seed."), QStringLiteral("number"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("How long to run."), QStringLiteral("seconds"));
    const QCommandLineOption scratch(QStringLiteral("scratch"), QStringLiteral("Folder for the files offered in file dialogs."), QStringLiteral("folder"));
    parser.addOptions({address, requestLog, actions, seed, seconds, scratch});
    parser.process(application);
    bool seedOk = false, secondsOk = false;
    const quint64 seedValue = parser.value(seed).toULongLong(&seedOk);
    const int secondsValue = parser.value(seconds).toInt(&secondsOk);
    if (!parser.isSet(address) || !parser.isSet(requestLog) || !parser.isSet(actions) || !seedOk || !secondsOk ||
        secondsValue < 1) {
        std::fprintf(stderr, "usage: soak_driver --address URL --request-log FILE --actions FILE --seed N --seconds S "
                             "[--scratch FOLDER]\n");
        return 2;
    }
    QTemporaryDir temporary;
    const QString folder = parser.isSet(scratch) ? parser.value(scratch) : temporary.path();
    QDir().mkpath(folder);
    // The sandbox serves the build's local certificate; trusted in this
    // process only.
    trustTestCertificate();
    Soak soak(parser.value(address), parser.value(requestLog), parser.value(actions), seedValue, secondsValue, folder);
    return soak.run();
}
