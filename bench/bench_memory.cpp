// Peak memory of the program as a user drives it, measured by this process
// on itself: the program's root shell in a window of the program's size, with
// the program's look (theme, style sheet, locale), signed in to a running
// sandbox. After each step the window is painted and the process's peak
// resident size (VmHWM) is read:
//   sign_in   the sign-in screen shown;
//   sections  signed in, every section of the workspace visited (the three
//             account sections included), each loaded;
//   event     the event page of a contest with 200 questions, loaded;
//   account   back in the workspace, the Billing section with 200 payments
//             on the server, loaded.
// Before any window exists, plain requests make sure the sandbox has that
// contest (named kContestName) with 200 questions and 200 payments; a later
// run finds them and adds nothing, so every run measures the same screens.
// They are sent by a child process (this program with --prepare), so that
// nothing of theirs counts in the peak; for the same reason the sandbox's
// certificate is trusted only once the sign-in screen has been measured (the
// program makes no request before that either).
//
// Usage: bench_memory BASE CERTIFICATE
//   BASE         the sandbox's API address, e.g. https://127.0.0.1:8443/api
//   CERTIFICATE  the sandbox's certificate (PEM), trusted in this process only
// Prints one line: "sign_in=… sections=… event=… account=…" (KiB). Exits
// with 1 and a message when a step fails or does not finish in time.

#include "await.h"
#include "data/json_values.h"
#include "main.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/workspace/workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QSslConfiguration>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

const QString kEmail = QStringLiteral("admin@mwangaza.example");
const QString kPassword = QStringLiteral("mwangaza-demo");
const char *const kContestName = "Memory benchmark: 200 questions";
constexpr int kQuestions = 200;
constexpr int kPayments = 200;
constexpr int kStepMs = 30000;  // the bound of one step

[[noreturn]] void fail(const QString &message) {
    std::fprintf(stderr, "bench_memory: %s\n", qPrintable(message));
    std::exit(1);
}

// This process's peak resident size so far, in KiB.
long peakKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read /proc/self/status"));
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    fail(QStringLiteral("no VmHWM in /proc/self/status"));
}

// ---------------------------------------------------------------- the sandbox's data

QCoro::Task<qint64> contestWithQuestions(InstitutionApi &api) {
    std::optional<qint64> id;
    qint64 present = 0;
    const Json contests = co_await api.request(QStringLiteral("GET"), QStringLiteral("institutions/contests"));
    for (const Json &contest : records(member(contests, "data")))
        if (member(contest, "name") == kContestName) {
            id = toInteger(member(contest, "id"));
            present = toInteger(member(contest, "questions_count")).value_or(0);
        }
    if (!id) {
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(30);
        Json body = {{"name", kContestName},
                     {"description", "Two hundred questions on acids, bases and salts."},
                     {"start_date", start.toString(Qt::ISODate).toStdString()},
                     {"end_date", start.addDays(1).toString(Qt::ISODate).toStdString()},
                     {"duration_minutes", 60},
                     {"max_attempts", 1}};
        const Json created =
            co_await api.request(QStringLiteral("POST"), QStringLiteral("institutions/contests"), std::move(body));
        id = toInteger(member(member(created, "data"), "id"));
        if (!id) throw ApiException(QStringLiteral("the new contest has no id"));
    }
    const QString questions = QStringLiteral("institutions/contests/%1/questions").arg(*id);
    for (qint64 number = present + 1; number <= kQuestions; ++number) {
        const std::string n = std::to_string(number);
        Json body = {{"question_text", "Question " + n + ": which of these solutions has the lowest pH at 25 °C?"},
                     {"option_a", "0.1 M hydrochloric acid (" + n + ")"},
                     {"option_b", "0.1 M ethanoic acid"},
                     {"option_c", "0.1 M sodium chloride"},
                     {"option_d", "0.1 M sodium hydroxide"},
                     {"correct_answer", "A"},
                     {"points", 1 + number % 5}};
        co_await api.request(QStringLiteral("POST"), questions, std::move(body));
    }
    co_return *id;
}

QCoro::Task<> payments(InstitutionApi &api) {
    const Json first =
        co_await api.request(QStringLiteral("GET"), QStringLiteral("payments/transactions?page=1&limit=1"));
    const qint64 present = toInteger(member(member(first, "pagination"), "total")).value_or(0);
    for (qint64 number = present + 1; number <= kPayments; ++number) {
        Json body = {{"plan_id", 1},
                     {"paymentMethod", "mpesa"},
                     {"billingCycle", "monthly"},
                     {"transactionReference", "MEMBENCH" + std::to_string(number)},
                     {"phoneNumber", "+254700000000"}};
        co_await api.request(QStringLiteral("POST"), QStringLiteral("payments"), std::move(body));
    }
}

QCoro::Task<> prepare(InstitutionApi &api) {
    co_await api.signIn(kEmail, kPassword);
    co_await contestWithQuestions(api);
    co_await payments(api);
}

// ---------------------------------------------------------------- driving the window

bool shown(const QWidget *widget) { return widget && widget->isVisible(); }

// Turns the event loop until the window shows what `ready` looks for and
// nothing is loading any more (no busy indicator shown), then paints the
// window. A load that failed, or no end within the bound, stops the run.
void settle(QWidget &window, const QString &what, const std::function<bool()> &ready) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (const auto *message : window.findChildren<QLabel *>(QStringLiteral("loadErrorMessage")))
            if (shown(message)) fail(what + QStringLiteral(": the load failed: ") + message->text());
        bool loading = false;
        for (const auto *indicator : window.findChildren<BusyIndicator *>()) loading = loading || shown(indicator);
        if (!loading && window.windowHandle() && window.windowHandle()->isExposed() && ready()) break;
        if (timer.elapsed() > kStepMs) fail(what + QStringLiteral(": not shown within %1 s").arg(kStepMs / 1000));
    }
    window.repaint();
    QCoreApplication::processEvents();
}

// The shown button named `name` (and described by `description`, when given).
QAbstractButton *button(const QWidget &window, const QString &name, const QString &description = {}) {
    for (auto *candidate : window.findChildren<QAbstractButton *>())
        if (shown(candidate) && candidate->accessibleName() == name &&
            (description.isNull() || candidate->accessibleDescription() == description))
            return candidate;
    fail(QStringLiteral("no button \"%1\" shown").arg(name));
}

void press(QAbstractButton *target) {
    if (!target->isEnabled()) fail(QStringLiteral("\"%1\" is disabled").arg(target->accessibleName()));
    target->click();
}

int shownCount(const QWidget &window, const QString &objectName) {
    int count = 0;
    for (const auto *widget : window.findChildren<QWidget *>(objectName)) count += shown(widget);
    return count;
}

// Trusts the sandbox's certificate (PEM file `path`) in this process.
void trust(const QString &path) {
    QFile certificate(path);
    if (!certificate.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read the sandbox certificate"));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromData(certificate.readAll(), QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(ssl);
}

// The child's part: the sandbox's data, through plain requests.
int prepareSandbox(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    trust(arguments.value(3));
    try {
        InstitutionApi api(apiBase(arguments.value(2)));
        await(prepare(api), 120000);
    } catch (const ApiException &error) {
        fail(QStringLiteral("preparing the sandbox: ") + error.message());
    } catch (const AwaitTimeout &error) {
        fail(QStringLiteral("preparing the sandbox: ") + QString::fromUtf8(error.what()));
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--prepare") == 0) return prepareSandbox(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_memory BASE CERTIFICATE\n");
        return 2;
    }
    // As the program's host starts.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Molvaro Institutions"));
    const QStringList arguments = application.arguments();

    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--prepare"), arguments[1], arguments[2]});
        if (!child.waitForFinished(150000)) {
            child.kill();
            child.waitForFinished(1000);
            fail(QStringLiteral("preparing the sandbox did not end within 150 s"));
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            fail(QStringLiteral("the sandbox could not be prepared"));
    }

    // As startApplication does, with the sandbox's address instead of the
    // compiled-in one; in a window placed and sized as the host's.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    theme::apply(application);
    QGuiApplication::setApplicationDisplayName(QObject::tr("Molvaro Institutions"));
    QWidget window;
    window.setWindowTitle(QObject::tr("Molvaro Institutions"));
    QRect frame(QPoint(10, 10), QSize(1366, 864));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        frame = QRect(available.topLeft() + frame.topLeft(), frame.size().boundedTo(available.size() - QSize(20, 20)));
    }
    window.setGeometry(frame);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *content = createApplication(arguments[1]);
    if (!qobject_cast<InstitutionApp *>(content)) fail(QStringLiteral("the address was refused"));
    layout->addWidget(content);
    window.show();

    const auto workspace = [&] { return window.findChild<Workspace *>(); };
    // Whether the workspace is shown on section `index` (it is gone when the session ends).
    const auto showsSection = [&](int index) {
        const Workspace *shown = workspace();
        return shown && shown->isVisible() && shown->section() == index;
    };
    const auto field = [&](const char *name) {
        auto *edit = window.findChild<QLineEdit *>(QString::fromLatin1(name));
        if (!edit) fail(QStringLiteral("the sign-in screen has no %1 field").arg(QLatin1String(name)));
        return edit;
    };

    settle(window, QStringLiteral("the sign-in screen"), [&] { return shown(field("email")); });
    const long signIn = peakKib();

    trust(arguments[2]);
    field("email")->setText(kEmail);
    field("password")->setText(kPassword);
    press(button(window, QStringLiteral("Sign in to institution")));
    settle(window, QStringLiteral("Overview"), [&] { return showsSection(0); });
    const QList<WorkspaceSection> &sections = workspaceSections();
    for (int index = 1; index < sections.size(); ++index) {
        press(button(window, sections[index].label));
        settle(window, sections[index].label, [&] { return showsSection(index); });
    }
    const long visited = peakKib();

    press(button(window, QStringLiteral("Contests")));
    settle(window, QStringLiteral("Contests"), [&] { return showsSection(int(Section::Contests)); });
    press(button(window, QStringLiteral("Manage & results"), QString::fromUtf8(kContestName)));
    settle(window, QStringLiteral("the event page"),
           [&] { return shownCount(window, QStringLiteral("questionCard")) == kQuestions; });
    const long event = peakKib();

    press(button(window, QStringLiteral("Back")));
    settle(window, QStringLiteral("Contests after the event page"), [&] {
        return shownCount(window, QStringLiteral("eventPage")) == 0 && shown(workspace());
    });
    press(button(window, QStringLiteral("Billing")));
    settle(window, QStringLiteral("Billing"), [&] {
        return showsSection(int(Section::Billing)) &&
               shownCount(window, QStringLiteral("entryCard")) == 20;  // the first page
    });
    const long account = peakKib();

    std::printf("sign_in=%ld sections=%ld event=%ld account=%ld\n", signIn, visited, event, account);
    std::fflush(stdout);
    return 0;
}
