// How fast the workspace listings are: building a page of 20 rows (and of
// 1,000 rows, the most a server might send at once) and scrolling through
// 1,000 rows frame by frame. Prints milliseconds; run with
// QT_QPA_PLATFORM=offscreen (or under a display) from the build directory.

#include "data/institution_api.h"
#include "test_server.h"
#include "ui/workspace/workspace.h"
#include "ui/common/listing_table.h"

#include <QApplication>
#include <QElapsedTimer>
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

    const auto run = [&](int section, const Json &response, const char *what) {
        workspace._select(section);
        QTest::qWait(200);
        buildOnce(workspace, frame, response);  // warm-up
        std::vector<double> samples;
        const int rounds = response["data"].is_array() && response["data"].size() > 100 ? 5 : 30;
        for (int i = 0; i < rounds; ++i) samples.push_back(buildOnce(workspace, frame, response));
        const Stats s = stats(samples);
        std::printf("build %-34s median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", what, s.median, s.p95, s.max);
    };
    run(1, students(20), "Students, 20 rows:");
    run(4, contests(20), "Contests, 20 rows:");
    run(4, contests(1000), "Contests, 1,000 rows:");

    // Scrolling 1,000 rows: one frame per step of about two rows, painted at once.
    QWidget *body = workspace._listing(contests(1000));
    frame.layout()->addWidget(body);
    body->show();
    frame.layout()->activate();
    QTest::qWait(50);
    auto *table = body->findChild<ListingTable *>();
    QScrollBar *bar = table->verticalScrollBar();
    std::vector<double> frames;
    for (int pass = 0; pass < 2; ++pass) {
        for (int value = 0; value <= bar->maximum(); value += 120) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(pass == 0 ? value : bar->maximum() - value);
            table->viewport()->repaint();
            frames.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    const Stats s = stats(frames);
    std::printf("scroll Contests, 1,000 rows (%zu frames): median %5.2f ms  p95 %5.2f ms  max %5.2f ms\n",
                frames.size(), s.median, s.p95, s.max);
    return 0;
}
