// The results report and its score distribution chart: how scores fall into
// bands, the paper chosen, and, through the event page against the sandbox
// platform, the PDF a user saves and the one a printer gets, read back with
// the system's PDF tools (text with positions, and pages drawn as pictures).

#include "data/event_repository.h"
#include "sandbox_workspace.h"
#include "screen_support.h"
#include "ui/common/desktop_services.h"
#include "ui/events/event_management.h"
#include "ui/events/results_report.h"
#include "ui/events/results_view.h"
#include "ui/events/score_chart.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>

#include <cmath>

using namespace screens;
using namespace Qt::StringLiterals;

namespace {

// The sandbox's contest with sixty results, ten questions of ten points each.
constexpr qint64 kExamination = 7;
const QString kExaminationName = u"Thermochemistry Final Examination"_s;
// The sandbox's completed competition with results.
constexpr qint64 kChallenge = 3;

// The standard output of a PDF tool; fails the test when it cannot run.
QString tool(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct PdfFacts {
    int pages = 0;
    QString paper;  // as pdfinfo names it: "A4", "letter"
};

PdfFacts pdfFacts(const QString &path) {
    const QString info = tool(u"pdfinfo"_s, {path});
    PdfFacts facts;
    facts.pages = QRegularExpression(u"^Pages:\\s+(\\d+)"_s, QRegularExpression::MultilineOption)
                      .match(info)
                      .captured(1)
                      .toInt();
    facts.paper = QRegularExpression(u"^Page size:.*\\((\\w+)\\)"_s, QRegularExpression::MultilineOption)
                      .match(info)
                      .captured(1);
    return facts;
}

QString pageText(const QString &path, int page) {
    const QString number = QString::number(page);
    return tool(u"pdftotext"_s, {u"-layout"_s, u"-f"_s, number, u"-l"_s, number, path, u"-"_s});
}

// A word of a page with its box, in points from the top left corner.
struct Word {
    QString text;
    QRectF box;
};

QList<Word> pageWords(const QString &path, int page) {
    const QString number = QString::number(page);
    const QString html = tool(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, number, u"-l"_s, number, path, u"-"_s});
    static const QRegularExpression word(
        u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"_s);
    QList<Word> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QPointF from(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF to(m.captured(3).toDouble(), m.captured(4).toDouble());
        QString text = m.captured(5);
        text.replace(u"&amp;"_s, u"&"_s).replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s);
        words << Word{text, QRectF(from, to)};
    }
    return words;
}

// Page `page` drawn at 72 dots per inch (one pixel per point).
QImage pagePicture(const QString &path, int page, const QString &folder) {
    const QString number = QString::number(page);
    const QString prefix = folder + u"/page"_s;
    tool(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-png"_s, u"-singlefile"_s, u"-f"_s, number, u"-l"_s, number, path, prefix});
    const QImage picture(prefix + u".png"_s);
    // Kept for a person to look at when asked to.
    if (const QString keep = qEnvironmentVariable("MOLVARO_REPORT_PAGES"); !keep.isEmpty() && !picture.isNull()) {
        QDir().mkpath(keep);
        tool(u"pdftoppm"_s, {u"-r"_s, u"110"_s, u"-png"_s, u"-singlefile"_s, u"-f"_s, number, u"-l"_s, number, path,
                             keep + u"/"_s + QFileInfo(path).completeBaseName() + u"-"_s + number});
    }
    return picture;
}

// Pixels of a bar: the seed colour, allowing for the anti-aliased edge.
bool barPixel(QRgb pixel) {
    return std::abs(qRed(pixel) - 0x19) < 40 && std::abs(qGreen(pixel) - 0x3F) < 40 && std::abs(qBlue(pixel) - 0x76) < 40;
}

// Keeps a copy of a PDF for a person to look at when asked to.
void keepPdf(const QString &path, const QString &name) {
    if (const QString keep = qEnvironmentVariable("MOLVARO_REPORT_PAGES"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::remove(keep + u"/"_s + name);
        QFile::copy(path, keep + u"/"_s + name);
    }
}

// The sandbox platform started in-process, signed in as the demo institution,
// with the event page of one event on its results.
struct ReportFixture : SandboxSession {
    PageStack pages;
    EventManagement *page = nullptr;
    QTemporaryDir folder;

    ReportFixture(qint64 id, bool competition, int width = 1366) {
        page = new EventManagement(api.get(), id, competition);
        pages.setRoot(page);
        pages.resize(width, 864);
        pages.show();
    }
    // Opens the results; false when they did not come.
    bool results() {
        if (!QTest::qWaitFor([&] { return page->findChild<QWidget *>(u"eventContent"_s) != nullptr; }, 10000))
            return false;
        named<QAbstractButton>(page, u"Results"_s)->click();
        return QTest::qWaitFor([&] { return page->section() == 1 && view() && view()->isVisibleTo(page); }, 10000);
    }
    ResultsView *view() const { return page->findChild<ResultsView *>(); }
    QPushButton *saveButton() const { return named<QPushButton>(view(), u"Save report as PDF…"_s); }
    QPushButton *printButton() const { return named<QPushButton>(view(), u"Print report…"_s); }
    QString file(const QString &name) const { return folder.filePath(name); }

    void save(std::optional<QString> path) {
        desktop::answerNextSaveFile(path);
        click(saveButton());
        QTRY_VERIFY_WITH_TIMEOUT(!view()->exporting(), 20000);
        if (path) keepPdf(*path, u"saved-"_s + QFileInfo(*path).fileName());
    }
    // `first` and `last`: the pages chosen in the print dialog; 0: all.
    void print(std::optional<QString> path, const QPageSize &paper, int first = 0, int last = 0) {
        answerNextPrint(path, paper, first, last);
        click(printButton());
        QTRY_VERIFY_WITH_TIMEOUT(!view()->exporting(), 20000);
        if (path) keepPdf(*path, u"printed-"_s + QPageSize(paper).key() + u".pdf"_s);
    }
    // The scores of the event as the server reports them.
    QList<double> scores(qint64 id, bool competition) {
        EventRepository events(api.get());
        QList<double> found;
        for (const Json &row : await(events.results(competition, id)).results)
            found << (row["score"].is_number() ? row["score"].get<double>() : 0);
        return found;
    }
};

// Each band's count, where the chart's top is `top`: tenths of it, the
// top itself in the last.
QList<int> expectedCounts(const QList<double> &scores, double top) {
    QList<int> counts(10, 0);
    for (const double score : scores) ++counts[std::min(9, int(score / (top / 10)))];
    return counts;
}

// The table's rows on a page's text (spaces collapsed): the lines starting
// with a rank below the line of column headings that starts with
// `headings`, up to the page number. Empty when the page shows no headings.
QStringList tableRows(const QString &text, const QString &headings) {
    QStringList lines;
    for (const QString &line : text.split(u'\n')) lines << line.simplified();
    QStringList rows;
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size() && start < 0; ++i)
        if (lines[i].startsWith(headings)) start = i;
    if (start < 0) return rows;
    static const QRegularExpression ranked(u"^\\d+ "_s);
    for (qsizetype i = start + 1; i < lines.size() && !lines[i].startsWith(u"Page "_s); ++i)
        if (ranked.match(lines[i]).hasMatch()) rows << lines[i];
    return rows;
}

const QString kContestHeadings = u"Institution rank Student Class Score Correct / questions Time Submitted"_s;

const QStringList kPercentBands = {u"0–10"_s,  u"10–20"_s, u"20–30"_s, u"30–40"_s, u"40–50"_s,
                                   u"50–60"_s, u"60–70"_s, u"70–80"_s, u"80–90"_s, u"90–100"_s};

}  // namespace

class TestResultsReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bands_data();
    void bands();
    void paper_data();
    void paper();
    void savedReport_data();
    void savedReport();
    void chartBars();
    void printedReport_data();
    void printedReport();
    void printedRange_data();
    void printedRange();
    void cancelAndFailure();
    void chartOnScreen_data();
    void chartOnScreen();
};

void TestResultsReport::initTestCase() {
    trustTestCertificate();
    for (const QString &program : {u"pdfinfo"_s, u"pdftotext"_s, u"pdftoppm"_s})
        QVERIFY2(!QStandardPaths::findExecutable(program).isEmpty(), qPrintable(program + u" is not installed"_s));
}

void TestResultsReport::bands_data() {
    QTest::addColumn<QList<double>>("scores");
    QTest::addColumn<std::optional<double>>("possible");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    const std::optional<double> unknown;
    QTest::newRow("a boundary counts in the upper band")
        << QList<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90} << std::optional<double>(100)
        << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1} << u"0–10"_s << u"90–100"_s;
    QTest::newRow("the top is in the last band")
        << QList<double>{100, 99.99, 90, 89.99} << std::optional<double>(100) << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 3}
        << u"0–10"_s << u"90–100"_s;
    QTest::newRow("highest score when the possible one is unknown")
        << QList<double>{4, 40, 35} << unknown << QList<int>{0, 1, 0, 0, 0, 0, 0, 0, 1, 1} << u"0–4"_s << u"36–40"_s;
    QTest::newRow("a score above the possible one raises the top")
        << QList<double>{120, 60} << std::optional<double>(100) << QList<int>{0, 0, 0, 0, 0, 1, 0, 0, 0, 1}
        << u"0–12"_s << u"108–120"_s;
    QTest::newRow("a negative score counts in the first band")
        << QList<double>{-5, 0} << std::optional<double>(50) << QList<int>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0} << u"0–5"_s
        << u"45–50"_s;
    QTest::newRow("boundaries of a top with a fraction")
        << QList<double>{3.7, 7.4, 33.3, 37, 3.69} << std::optional<double>(37)
        << QList<int>{1, 1, 1, 0, 0, 0, 0, 0, 0, 2} << u"0–3.7"_s << u"33.3–37"_s;
    QTest::newRow("nothing scored") << QList<double>{0, 0} << unknown << QList<int>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}
                                    << u"0–1"_s << u"9–10"_s;
}

void TestResultsReport::bands() {
    QFETCH(QList<double>, scores);
    QFETCH(std::optional<double>, possible);
    QFETCH(QList<int>, counts);
    const QList<ScoreBand> bands = scoreBands(scores, scoreChartTop(possible, scores));
    QList<int> found;
    for (const ScoreBand &band : bands) found << band.count;
    QCOMPARE(found, counts);
    QTEST(scoreBandRange(bands.first()), "first");
    QTEST(scoreBandRange(bands.last()), "last");
}

void TestResultsReport::paper_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QPageSize::PageSizeId>("paper");
    QTest::newRow("United States") << QLocale(QLocale::English, QLocale::UnitedStates) << QPageSize::Letter;
    // Imperial, but not the US system: A4.
    QTest::newRow("United Kingdom") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QPageSize::A4;
    QTest::newRow("Kenya") << QLocale(QLocale::Swahili, QLocale::Kenya) << QPageSize::A4;
    QTest::newRow("Germany") << QLocale(QLocale::German, QLocale::Germany) << QPageSize::A4;
}

void TestResultsReport::paper() {
    QFETCH(QLocale, locale);
    QTEST(reportPageSize(locale).id(), "paper");
}

void TestResultsReport::savedReport_data() {
    QTest::addColumn<qint64>("event");
    QTest::addColumn<bool>("competition");
    QTest::addColumn<QString>("headings");
    QTest::addColumn<QStringList>("facts");
    QTest::newRow("contest") << kExamination << false
                             << kContestHeadings
                             << QStringList{kExaminationName, u"Kind Contest"_s, u"Status completed"_s,
                                            u"Class All institution students"_s};
    QTest::newRow("competition") << kChallenge << true
                                 << u"Overall"_s
                                 << QStringList{u"Molvaro Term One Challenge"_s, u"Kind Competition"_s,
                                                u"Status completed"_s};
}

// The saved PDF: the event, the statistics, the chart, every result once in
// the server's order, the column headings on every page and every page
// numbered.
void TestResultsReport::savedReport() {
    QFETCH(qint64, event);
    QFETCH(bool, competition);
    QFETCH(QString, headings);
    QFETCH(QStringList, facts);
    ReportFixture f(event, competition);
    QVERIFY(f.results());
    const QList<double> scores = f.scores(event, competition);
    QVERIFY(!scores.isEmpty());
    const QString path = f.file(u"report.pdf"_s);
    f.save(path);
    QVERIFY(!showsText(f.view(), u"Unable to save the report file."_s));

    const PdfFacts pdf = pdfFacts(path);
    QCOMPARE(pdf.paper, reportPageSize(QLocale::system()).id() == QPageSize::Letter ? u"letter"_s : u"A4"_s);
    // Sixty rows do not fit on one page.
    QVERIFY(scores.size() < 20 || pdf.pages >= 2);
    QStringList rows;
    for (int p = 1; p <= pdf.pages; ++p) {
        const QString text = pageText(path, p);
        QStringList lines;
        for (const QString &line : text.split(u'\n')) lines << line.simplified();
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.startsWith(headings); }),
                 qPrintable(u"page %1:\n"_s.arg(p) + text));
        QVERIFY2(lines.contains(u"Page %1 of %2"_s.arg(p).arg(pdf.pages)), qPrintable(text));
        if (p == 1) {
            for (const QString &fact : facts) QVERIFY2(lines.contains(fact), qPrintable(fact + u"\n"_s + text));
            QVERIFY(text.contains(u"Score distribution"_s));
            QVERIFY(text.contains(u"Participants"_s) && text.contains(u"Average score"_s));
        }
        rows << tableRows(text, headings);
    }
    QCOMPARE(rows.size(), scores.size());
    if (!competition) {
        // In rank order, each rank once, and every student there by name.
        for (qsizetype r = 0; r < rows.size(); ++r)
            QVERIFY2(rows[r].startsWith(QString::number(r + 1) + u' '), qPrintable(rows[r]));
        QVERIFY(rows.filter(u"Samuel Kirui"_s).size() == 1);
    }

    // Every page is drawn and has ink on it.
    for (int p = 1; p <= pdf.pages; ++p) {
        const QImage picture = pagePicture(path, p, f.folder.path());
        QVERIFY2(!picture.isNull(), "pdftoppm drew nothing");
        int dark = 0;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2) dark += qGray(picture.pixel(x, y)) < 128;
        QVERIFY2(dark > 200, qPrintable(u"page %1 is nearly blank"_s.arg(p)));
    }
}

// The chart's bars in the saved PDF: each band's range under its bar and its
// count above it, and the bar as tall as its count says.
void TestResultsReport::chartBars() {
    ReportFixture f(kExamination, false);
    QVERIFY(f.results());
    const QList<int> counts = expectedCounts(f.scores(kExamination, false), 100);
    const QString path = f.file(u"chart.pdf"_s);
    f.save(path);
    const QList<Word> words = pageWords(path, 1);
    const QImage picture = pagePicture(path, 1, f.folder.path());
    QVERIFY(!picture.isNull());
    const int most = *std::max_element(counts.cbegin(), counts.cend());
    double unit = 0;  // the height of one result, from the tallest bar
    QList<double> heights;
    for (int b = 0; b < 10; ++b) {
        const auto label = std::find_if(words.cbegin(), words.cend(),
                                        [&](const Word &w) { return w.text == kPercentBands[b]; });
        QVERIFY2(label != words.cend(), qPrintable(kPercentBands[b]));
        // The nearest number above the range label, in its column.
        const Word *count = nullptr;
        for (const Word &w : words) {
            bool number = false;
            w.text.toInt(&number);
            if (!number || w.box.bottom() > label->box.top() || std::abs(w.box.center().x() - label->box.center().x()) > 6)
                continue;
            if (!count || w.box.top() > count->box.top()) count = &w;
        }
        QVERIFY2(count, qPrintable(u"no count over "_s + kPercentBands[b]));
        QCOMPARE(count->text.toInt(), counts[b]);
        // The bar: bar-coloured pixels in the label's column, from the base
        // line up to under the count.
        const int x = int(label->box.center().x());
        int height = 0;
        for (int y = int(label->box.top()) - 1; y > int(count->box.bottom()); --y)
            height += barPixel(picture.pixel(x, y));
        heights << height;
        if (counts[b] == most) unit = double(height) / most;
    }
    QVERIFY(unit > 1);
    for (int b = 0; b < 10; ++b)
        QVERIFY2(std::abs(heights[b] - counts[b] * unit) <= 3,
                 qPrintable(u"%1: %2 px for %3"_s.arg(kPercentBands[b]).arg(heights[b]).arg(counts[b])));
}

void TestResultsReport::printedReport_data() {
    QTest::addColumn<QPageSize::PageSizeId>("paper");
    QTest::addColumn<QString>("named");
    QTest::newRow("letter") << QPageSize::Letter << u"letter"_s;
    QTest::newRow("A4") << QPageSize::A4 << u"A4"_s;
}

// Printing goes through the same drawing on the printer's paper; here the
// printer writes a PDF file instead of showing its dialog.
void TestResultsReport::printedReport() {
    QFETCH(QPageSize::PageSizeId, paper);
    ReportFixture f(kExamination, false);
    QVERIFY(f.results());
    const QString path = f.file(u"printed.pdf"_s);
    f.print(path, QPageSize(paper));
    QVERIFY(!showsText(f.view(), u"Unable to print the report."_s));
    const PdfFacts pdf = pdfFacts(path);
    QTEST(pdf.paper, "named");
    QVERIFY(pdf.pages >= 2);
    QStringList rows;
    for (int p = 1; p <= pdf.pages; ++p) {
        const QString text = pageText(path, p);
        const QStringList onPage = tableRows(text, kContestHeadings);
        QVERIFY2(!onPage.isEmpty(), qPrintable(text));
        QVERIFY(text.contains(u"Page %1 of %2"_s.arg(p).arg(pdf.pages)));
        rows << onPage;
    }
    QCOMPARE(rows.size(), 60);
    QVERIFY(rows.first().startsWith(u"1 "_s) && rows.last().startsWith(u"60 "_s));
    pagePicture(path, 1, f.folder.path());
}

void TestResultsReport::printedRange_data() {
    // The range chosen in the dialog; beyond 99: past the report's end.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("the first page") << 1 << 1;
    QTest::newRow("the second page") << 2 << 2;
    QTest::newRow("from the second page past the end") << 2 << 100;
    QTest::newRow("past the end") << 100 << 101;
}

// The pages chosen in the print dialog are printed, numbered as in the
// whole report; a range past its end prints nothing and says so.
void TestResultsReport::printedRange() {
    QFETCH(int, first);
    QFETCH(int, last);
    ReportFixture f(kExamination, false);
    QVERIFY(f.results());
    const QString whole = f.file(u"whole.pdf"_s);
    f.print(whole, QPageSize(QPageSize::A4));
    const int pages = pdfFacts(whole).pages;
    QVERIFY(pages >= 2);
    const QString path = f.file(u"range.pdf"_s);
    f.print(path, QPageSize(QPageSize::A4), first, last);
    if (first > pages) {
        QVERIFY(showsText(f.view(), u"The report has %1 pages. Choose pages it has and print again."_s.arg(pages)));
        QVERIFY(!QFile::exists(path));
        return;
    }
    QVERIFY(!showsText(f.view(), u"Unable to print the report."_s));
    const int end = qMin(last, pages);
    QCOMPARE(pdfFacts(path).pages, end - first + 1);
    for (int p = first; p <= end; ++p) {
        const QString printed = pageText(path, p - first + 1);
        QVERIFY2(printed.contains(u"Page %1 of %2"_s.arg(p).arg(pages)), qPrintable(printed));
        QCOMPARE(tableRows(printed, kContestHeadings), tableRows(pageText(whole, p), kContestHeadings));
        QVERIFY(printed.contains(kExaminationName));
        QCOMPARE(printed.contains(u"Score distribution"_s), p == 1);
    }
}

// A cancelled dialog writes and prints nothing and says nothing; a file that
// cannot be written says so, and the focus stays on the button.
void TestResultsReport::cancelAndFailure() {
    ReportFixture f(kExamination, false);
    QVERIFY(f.results());
    f.saveButton()->setFocus();
    f.save(std::nullopt);
    f.print(std::nullopt, QPageSize(QPageSize::A4));
    QCOMPARE(QDir(f.folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!showsText(f.view(), u"Unable to save the report file."_s));
    QVERIFY(!showsText(f.view(), u"Unable to print the report."_s));

    f.save(f.file(u"missing folder/report.pdf"_s));
    QVERIFY(showsText(f.view(), u"Unable to save the report file."_s));
    QCOMPARE(f.view()->focusWidget(), f.saveButton());
    // The next save that works clears the message.
    f.save(f.file(u"report.pdf"_s));
    QVERIFY(!showsText(f.view(), u"Unable to save the report file."_s));
    QVERIFY(QFile(f.file(u"report.pdf"_s)).size() > 1000);
    QCOMPARE(QDir(f.folder.path()).entryList(QDir::Files), QStringList{u"report.pdf"_s});
}

void TestResultsReport::chartOnScreen_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("800") << 800;
    QTest::newRow("1366") << 1366;
}

// The chart over the table, readable by a screen reader band by band, and
// the same bands as the report's.
void TestResultsReport::chartOnScreen() {
    QFETCH(int, width);
    ReportFixture f(kExamination, false, width);
    QVERIFY(f.results());
    const QList<int> counts = expectedCounts(f.scores(kExamination, false), 100);
    auto *chart = f.view()->findChild<ScoreChart *>();
    QVERIFY(chart && chart->isVisibleTo(f.page));
    QCOMPARE(chart->accessibleName(), u"Score distribution"_s);
    QStringList bands;
    for (int b = 0; b < 10; ++b)
        bands << (counts[b] == 1 ? u"%1: 1 result"_s.arg(kPercentBands[b])
                                 : u"%1: %2 results"_s.arg(kPercentBands[b]).arg(counts[b]));
    QCOMPARE(chart->accessibleDescription(), bands.join(u"; "_s));
    QCOMPARE(f.view()->report().bands, chart->bands());
    // Above the table, and as wide as the page lets it be.
    auto *table = f.view()->findChild<QWidget *>(u"resultsCard"_s);
    QVERIFY(chart->mapTo(f.view(), QPoint(0, chart->height())).y() < table->mapTo(f.view(), QPoint()).y());
    QVERIFY(chart->width() > width / 2);
    // No button of the results row runs out of the view.
    for (auto *button : {f.saveButton(), f.printButton()}) {
        QVERIFY(button->isVisibleTo(f.page));
        QVERIFY(button->mapTo(f.view(), QPoint(button->width(), 0)).x() <= f.view()->width());
        QVERIFY(button->width() >= button->sizeHint().width());
    }
    if (const QString keep = qEnvironmentVariable("MOLVARO_REPORT_PAGES"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        auto *scroll = f.page->findChild<QScrollArea *>();
        if (scroll) scroll->ensureWidgetVisible(chart);
        QTest::qWait(100);
        f.pages.grab().save(keep + u"/screen-%1.png"_s.arg(width));
    }
}

MOLVARO_SCREEN_TEST_MAIN(TestResultsReport)
#include "tst_results_report.moc"
