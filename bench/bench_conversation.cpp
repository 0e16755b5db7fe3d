// How a long support conversation behaves, with the application's real
// style sheet: a ticket with 500 replies opened over a window of 1366 × 864
// until its frame is painted and nothing is left to do; one more reply
// arriving with a refresh; and the window narrowed step by step to 800
// pixels and widened again, and the pass that lays every message out
// exactly once the resizing has stopped. Prints "<measure> <milliseconds>" lines
// (medians of the rounds; for the resize, the median and the slowest step).
// Run with QT_QPA_PLATFORM=offscreen (or under a display).

#include "data/institution_api.h"
#include "test_server.h"
#include "ui/account/ticket_conversation.h"
#include "ui/common/page_stack.h"
#include "ui/common/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

namespace {

const QByteArray kTicket = "/api/support/tickets/41";

// A ticket with `count` replies, support and institution taking turns;
// every seventh message is a long one that wraps over several lines.
Json ticket(int count) {
    Json replies = Json::array();
    for (int i = 0; i < count; ++i) {
        std::string message = "Reply " + std::to_string(i + 1) + ": the class list now shows every student.";
        if (i % 7 == 3)
            for (int part = 0; part < 6; ++part)
                message += " The import took the second sheet of the workbook, so the Form 2 students were "
                           "added to Form 1; moving them back by hand fixed the numbers.";
        replies.push_back({{"id", i + 1},
                           {"message", message},
                           {"is_admin", i % 2 == 0},
                           {"user", {{"name", i % 2 ? "Grace Wanjiru" : "Molvaro Support"}}},
                           {"created_at", "2024-03-" + std::to_string(10 + i / 60) + "T" +
                                              (i % 60 / 6 < 10 ? "0" : "") + std::to_string(i % 60 / 6) + ":" +
                                              std::to_string(10 + i % 6 * 9) + ":00Z"}});
    }
    return {{"success", true},
            {"data",
             {{"id", 41},
              {"subject", "Students of Form 2 were imported into Form 1"},
              {"status", "open"},
              {"priority", "high"},
              {"category", "bug_report"},
              {"message", "After the import of the spreadsheet the class lists are wrong."},
              {"created_at", "2024-03-07T08:00:00Z"},
              {"replies", replies}}}};
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// How many messages the page shows: the rows of its list, or its cards.
int shownMessages(QWidget *page) {
    if (auto *list = page->findChild<QAbstractItemView *>(QStringLiteral("conversation")))
        return list->model()->rowCount();
    // Cards of a body being replaced are hidden until they are deleted.
    int cards = 0;
    for (QWidget *card : page->findChildren<QWidget *>())
        if ((card->objectName() == QStringLiteral("ticketCard") || card->objectName() == QStringLiteral("supportReply") ||
             card->objectName() == QStringLiteral("institutionReply")) &&
            card->isVisibleTo(page))
            ++cards;
    return cards;
}

// Runs the event loop until `page` shows `count` messages; the time of the
// longest single pass of the loop (the longest the window could not answer),
// including the paint of the frame that shows them.
double waitForMessages(PageStack &pages, QWidget *page, int count, QElapsedTimer &total) {
    double longest = 0;
    while (shownMessages(page) != count) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, pass.nsecsElapsed() / 1e6);
        if (total.elapsed() > 60000) qFatal("the conversation did not appear (%d of %d)", shownMessages(page), count);
    }
    // What is left: layouts and the paint of the frame.
    QElapsedTimer settle;
    settle.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    pages.repaint();
    return std::max(longest, settle.nsecsElapsed() / 1e6);
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    theme::apply(app);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    signInFor(server, api);
    server.on("GET", kTicket, 200, ticket(500));

    PageStack pages;
    pages.setRoot(new QWidget);
    pages.resize(1366, 864);
    pages.show();
    QTest::qWait(100);

    // The request alone, for comparison.
    std::vector<double> requests;
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer timer;
        timer.start();
        Json answer;
        bool done = false;
        [](InstitutionApi &client, Json &into, bool &finished) -> QCoro::Task<> {
            into = co_await client.request(QStringLiteral("GET"), QStringLiteral("support/tickets/41"));
            finished = true;
        }(api, answer, done);
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (i > 0) requests.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("conversation_request %.2f\n", median(requests));

    // Opening the page until its frame is painted.
    std::vector<double> opens, openStalls;
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto *page = new TicketConversation(&api, 41);
        pages.push(page);
        const double stall = waitForMessages(pages, page, 501, timer);
        if (i > 0) {
            opens.push_back(timer.nsecsElapsed() / 1e6);
            openStalls.push_back(stall);
        }
        if (i < 5) {
            PageStack::close(page);
            QTest::qWait(50);
        }
    }
    std::printf("conversation_open %.2f\n", median(opens));
    std::printf("conversation_open_stall %.2f\n", median(openStalls));

    // One more reply, brought by "Refresh conversation": the longest pass of
    // the event loop until the frame that shows it is painted.
    auto *page = pages.findChild<TicketConversation *>();
    auto *refresh = page->findChild<QToolButton *>();
    for (QToolButton *button : page->findChildren<QToolButton *>())
        if (button->accessibleName() == QStringLiteral("Refresh conversation")) refresh = button;
    std::vector<double> appends;
    for (int i = 0; i < 6; ++i) {
        const int replies = 500 + (i % 2 ? 0 : 1);
        server.on("GET", kTicket, 200, ticket(replies));
        QTest::qWait(50);
        QElapsedTimer timer;
        timer.start();
        refresh->click();
        const double stall = waitForMessages(pages, page, replies + 1, timer);
        if (i % 2 == 0) appends.push_back(stall);
    }
    std::printf("conversation_append %.2f\n", median(appends));

    // Narrowing the window from 1366 to 800 pixels and back, 16 pixels a
    // step; each step until its frame is painted.
    std::vector<double> steps;
    for (int pass = 0; pass < 2; ++pass) {
        for (int width = 1366; width >= 800; width -= 16) {
            const int w = pass == 0 ? width : 2166 - width;
            QElapsedTimer timer;
            timer.start();
            pages.resize(w, 864);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            pages.repaint();
            steps.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    // Once the resizing stops, every message is wrapped exactly in one pass.
    QTest::qWait(300);
    std::vector<double> settles;
    for (int i = 0; i < 5; ++i) {
        pages.resize(i % 2 ? 1366 : 1000, 864);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        pages.repaint();
        QElapsedTimer idle;
        idle.start();
        double longest = 0;
        while (idle.elapsed() < 400) {
            QElapsedTimer pass;
            pass.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            pages.repaint();
            longest = std::max(longest, pass.nsecsElapsed() / 1e6);
        }
        settles.push_back(longest);
    }
    std::printf("conversation_resize_settle %.2f\n", median(settles));
    std::printf("conversation_resize_step %.2f\n", median(steps));
    std::printf("conversation_resize_step_max %.2f\n", *std::max_element(steps.begin(), steps.end()));
    return 0;
}
