// How fast the big listings are, with the application's real style sheet:
// building a page of 20 rows; choosing Contests with 1,000 contests on the
// server until the listing's frame is painted; a results table of 1,000 rows
// until its frame is painted; jumping from the top of the 1,000 contests
// just shown to their end and back; and scrolling through both frame by
// frame.
// Prints "<measure> <milliseconds>" lines (medians of the build rounds,
// the slowest of the scroll frames); run with QT_QPA_PLATFORM=offscreen
// (or under a display).

#include "data/institution_api.h"
#include "test_server.h"
#include "ui/common/listing_table.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/events/results_view.h"
#include "ui/workspace/workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>

namespace {

class BenchWorkspace : public Workspace {
public:
    using Workspace::Workspace;
    using Workspace::_listing;
    using Workspace::_select;
};

Json contests(int count) {
    Json rows = Json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back({{"id", i + 1},
                        {"name", "Contest " + std::to_string(i + 1) +
                                     (i % 3 == 0 ? " on acids, bases and the salts they form in water" : "")},
                        {"computed_status", i % 2 ? "active" : "upcoming"},
                        {"questions_count", 10 + i % 7},
                        {"submissions_count", i * 3},
                        {"start_date", "2024-05-01T08:00:00Z"},
                        {"end_date", "2024-05-02T08:00:00Z"}});
    return {{"success", true}, {"data", rows}};
}

Json students(int count) {
    Json rows = Json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back({{"id", i + 1},
                        {"username", "student" + std::to_string(i + 1)},
                        {"email", "student" + std::to_string(i + 1) + "@mwangaza.example"},
                        {"class_name", "Form " + std::to_string(1 + i % 4)},
                        {"total_attempts", i % 30},
                        {"gold_medals", i % 3}});
    return {{"success", true}, {"data", {{"players", rows}, {"pagination", {{"totalPages", 50}}}}}};
}

Records results(int count) {
    Records rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({{"rank", i + 1},
                        {"player_name", "Student " + std::to_string(i + 1)},
                        {"class_name", "Form " + std::to_string(1 + i % 4)},
                        {"score", 1000 - i},
                        {"correct_answers", 20 - i % 20},
                        {"total_questions", 20},
                        {"time_taken", 60 + i % 600},
                        {"submitted_at", "2024-05-01T09:30:00Z"}});
    return rows;
}

// Paints `viewport` once for each step of about two rows down the scroll bar
// and back up; the time of each frame.
std::vector<double> scrollFrames(QScrollBar *bar, QWidget *viewport) {
    std::vector<double> frames;
    for (int pass = 0; pass < 2; ++pass) {
        for (int value = 0; value <= bar->maximum(); value += 120) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(pass == 0 ? value : bar->maximum() - value);
            viewport->repaint();
            frames.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    return frames;
}

// Paints `viewport` once after each jump of the scroll bar from the top to
// the end and back, a few times over; the time of each frame.
std::vector<double> jumpFrames(QScrollBar *bar, QWidget *viewport) {
    std::vector<double> frames;
    for (int round = 0; round < 5; ++round) {
        for (const int value : {bar->maximum(), bar->minimum()}) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(value);
            viewport->repaint();
            frames.push_back(timer.nsecsElapsed() / 1e6);
            // What the program does between two user actions.
            QTest::qWait(50);
        }
    }
    return frames;
}

struct Stats {
    double median = 0, p95 = 0, max = 0;
};

Stats stats(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, size_t(q * samples.size()))]; };
    return {at(0.5), at(0.95), samples.back()};
}

// Builds the listing of `response` in a visible frame and paints it once.
double buildOnce(BenchWorkspace &workspace, QWidget &frame, const Json &response) {
    QElapsedTimer timer;
    timer.start();
    QWidget *body = workspace._listing(response);
    frame.layout()->addWidget(body);
    body->show();
    frame.layout()->activate();
    frame.repaint();
    const double ms = timer.nsecsElapsed() / 1e6;
    delete body;
    return ms;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    theme::apply(app);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    server.on("GET", "/api/institutions/institutions/7/players", 200, students(20));
    server.on("GET", "/api/institutions/contests", 200, contests(20));
    server.on("GET", "/api/institutions/dashboard-stats", 200, {{"success", true}, {"data", Json::object()}});
    signInFor(server, api);

    BenchWorkspace workspace(&api);
    workspace.resize(1366, 864);
    workspace.show();
    QWidget frame;
    frame.resize(1090, 700);  // the body's room in a 1366-wide window
    new QVBoxLayout(&frame);
    frame.show();

    // Building a listing body alone.
    const auto build = [&](int section, const Json &response, const char *what) {
        workspace._select(section);
        QTest::qWait(200);
        buildOnce(workspace, frame, response);  // warm-up
        std::vector<double> samples;
        for (int i = 0; i < 15; ++i) samples.push_back(buildOnce(workspace, frame, response));
        std::printf("%s %.2f\n", what, stats(samples).median);
    };
    build(1, students(20), "students_20_build");
    build(4, contests(20), "contests_20_build");

    // Choosing Contests with 1,000 contests on the server, from the Overview
    // until the listing's frame is painted.
    server.on("GET", "/api/institutions/contests", 200, contests(1000));
    std::vector<double> clicks;
    for (int i = 0; i < 6; ++i) {
        workspace._select(0);
        QTest::qWait(300);
        QElapsedTimer timer;
        timer.start();
        workspace._select(4);
        ListingTable *table = nullptr;
        while (!(table = workspace.findChild<ListingTable *>()) || !table->isVisible()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (timer.elapsed() > 20000) qFatal("the listing did not appear");
        }
        workspace.repaint();
        if (i > 0) clicks.push_back(timer.nsecsElapsed() / 1e6);  // the first one warms up
    }
    std::printf("contests_click %.2f\n", stats(clicks).median);

    // Jumping to the end of the 1,000 contests just shown and back, then
    // scrolling through them.
    QTest::qWait(100);
    auto *table = workspace.findChild<ListingTable *>();
    std::printf("contests_jump_max %.2f\n", stats(jumpFrames(table->verticalScrollBar(), table->viewport())).max);
    std::printf("contests_row_widgets %d\n", int(table->viewport()->findChildren<QPushButton *>().size()));
    std::printf("contests_scroll_max %.2f\n", stats(scrollFrames(table->verticalScrollBar(), table->viewport())).max);

    // A results table of 1,000 rows inside its page, until the frame is painted.
    workspace.hide();
    const EventResults many{results(1000), Json::object()};
    QScrollArea *page = verticalScrollArea(nullptr);
    page->resize(1090, 700);
    page->show();
    std::vector<double> builds;
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer timer;
        timer.start();
        delete page->takeWidget();
        page->setWidget(new ResultsView(many, false, Json{{"name", "Acids and bases"}}));
        page->repaint();
        if (i > 0) builds.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("results_click %.2f\n", stats(builds).median);
    QTest::qWait(100);
    std::printf("results_scroll_max %.2f\n", stats(scrollFrames(page->verticalScrollBar(), page->viewport())).max);
    delete page;
    return 0;
}
