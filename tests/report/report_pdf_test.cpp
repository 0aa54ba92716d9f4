// The report's PDF laid out on its pages, read back with poppler: every character the technician
// typed is printed (long notes and a long site flow onto further pages), no page is blank, each
// footer reads "Page N of M" without overlapping itself, a usual report stays at one or two
// pages, and the signature line stands on a page with the notes' end.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "core/report/report_builder.h"
#include "core/report/report_texts.h"
#include "report/report_pdf.h"
#include "station/register_map.h"

namespace nivo::test {
namespace {

// poppler's page at 72 dpi: A4 is 595 × 842 points; below 15 mm of margin and 8 mm of footer
// room from the bottom edge lies the footer band.
constexpr int kPageWidthPt = 595;
constexpr int kPageHeightPt = 842;
constexpr int kFooterBandPt = 66;  // 23 mm
constexpr int kBodyHeightPt = kPageHeightPt - kFooterBandPt;
constexpr int kReads = 10;
constexpr size_t kLongText = 10000;
constexpr int kManyNoteLines = 300;

struct Command {
    std::string name;
    std::vector<std::pair<std::string, int>> writes;  // request, tries
};

// A report of a clean run of ten reads, with the fields and commands given.
report::Report reportWith(const report::ReportFields& fields,
                          const std::vector<Command>& commands = {}) {
    report::RunRecord run;
    run.plan.reads = kReads;
    run.startedAt = QDateTime::currentDateTime();
    run.firmware = {40, "Current firmware version: 40", ""};
    for (int i = 0; i < kReads; ++i) {
        report::ReadSample s;
        s.elapsedS = i;
        s.time = run.startedAt.addSecs(i);
        s.ok = true;
        s.tryNumber = i + 1;
        s.words = {static_cast<uint16_t>(900 + i),
                   static_cast<uint16_t>(855 + i),
                   135,
                   128,
                   500,
                   9500,
                   5,
                   6,
                   static_cast<uint16_t>(2500 + i),
                   2800,
                   2450};
        run.reads.push_back(s);
    }
    run.stationAnswered = true;
    report::ReportContext context;
    context.fields = fields;
    context.connection = modbus::TcpSettings{"127.0.0.1", 1502};
    context.slaveId = "42";
    context.programVersion = "9.9.9";
    uint64_t number = 0;
    for (const Command& c : commands) {
        CommandRunRecord r;
        r.run = ++number;
        r.command = c.name;
        r.startWallUs = r.endWallUs = run.startedAt.toMSecsSinceEpoch() * 1000;
        r.acknowledged = true;
        for (const auto& [request, tries] : c.writes) {
            r.writes.push_back({0, r.startWallUs, tries, request, "answer", true});
            r.writeTries += tries;
        }
        context.commands.push_back(r);
    }
    return report::buildReport(run, context);
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished() || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF, written out for poppler to read.
class PdfPages {
public:
    explicit PdfPages(const report::Report& r) {
        auto made = reportPdf(r);
        const QByteArray* bytes = std::get_if<QByteArray>(&made);
        EXPECT_NE(bytes, nullptr);
        QFile f(path_);
        if (bytes && f.open(QIODevice::WriteOnly)) f.write(*bytes);
    }

    [[nodiscard]] int count() const {
        const QString info = run(QStringLiteral("pdfinfo"), {path_});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    // A page's text above its footer band, in the order it was drawn.
    [[nodiscard]] QString body(int page) const { return text(page, 0, kBodyHeightPt, {}); }
    // The page's words with their boxes, as poppler's -bbox gives them (it crops nothing).
    [[nodiscard]] QString wordBoxes(int page) const {
        return text(page, 0, kPageHeightPt, {QStringLiteral("-bbox")});
    }
    [[nodiscard]] QString footer(int page) const {
        return text(page, kBodyHeightPt, kFooterBandPt, {});
    }
    // Every page's body, one after the other, with every blank taken out: what a reader finds
    // when the text runs on from one page to the next.
    [[nodiscard]] QString joinedBodies() const {
        QString all;
        for (int p = 1; p <= count(); ++p)
            all += body(p);
        return all.remove(QRegularExpression(QStringLiteral("\\s")));
    }

private:
    [[nodiscard]] QString text(int page, int y, int height, QStringList extra) const {
        extra << QStringLiteral("-raw") << QStringLiteral("-f") << QString::number(page)
              << QStringLiteral("-l") << QString::number(page) << QStringLiteral("-x")
              << QStringLiteral("0") << QStringLiteral("-y") << QString::number(y)
              << QStringLiteral("-W") << QString::number(kPageWidthPt) << QStringLiteral("-H")
              << QString::number(height) << path_ << QStringLiteral("-");
        return run(QStringLiteral("pdftotext"), extra);
    }

    QTemporaryDir dir_;
    QString path_ = dir_.filePath(QStringLiteral("report.pdf"));
};

QString withoutBlanks(const std::string& s) {
    return QString::fromStdString(s).remove(QRegularExpression(QStringLiteral("\\s")));
}

std::string words(size_t length) {
    std::string out;
    for (int i = 0; out.size() < length; ++i)
        out += "w" + std::to_string(10000 + i) + " ";
    out.resize(length);
    return out;
}

std::string unbroken(size_t length) {
    std::string out;
    while (out.size() < length)
        out += "0123456789";
    return out.substr(0, length);
}

std::string numberedLines(int count) {
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += "Note line " + std::to_string(i) + ": checked.\n";
    return out;
}

// The notes' last characters, blanks left out: what must stand on the signature's page.
QString endOf(const std::string& notes) {
    constexpr qsizetype kEnd = 20;
    return notes.empty() ? QStringLiteral("\u2013") : withoutBlanks(notes).right(kEnd);
}

// A usual visit: a few lines of notes, a manual normalization (two writes) and a few commands.
const std::vector<Command> kUsualCommands = {
    {"Night Sleep ON", {{"Write Night Sleep ON: 1, to register 48", 2}}},
    {"Manual normalization",
     {{"Manual normalization: apply, to register 44", 1},
      {"Manual normalization Clean: 5, to register 6", 1}}},
    {"Modbus Config",
     {{"Modbus Config: 42, 19200, 8-E-1, 100, apply, to registers 40\u201344", 1}}},
    {"Auto-normalization", {{"Write Auto-normalization: start, to register 44", 1}}},
    {"Night Sleep OFF", {{"Write Night Sleep OFF: 0, to register 48", 1}}},
};
const std::string kUsualNotes =
    "Cells cleaned with water and a soft cloth.\nMast checked, cables tightened at the "
    "junction box.\nClean cell normalized by hand after cleaning.\nNext visit in spring.";

struct Case {
    std::string name;
    report::ReportFields fields;
    std::vector<Command> commands;
    int mostPages;  // 0: no bound
};

std::vector<Case> cases() {
    return {
        {"a short report", {"North field", "S-7", "A. Example", ""}, {}, 2},
        {"a usual report", {"North field", "S-7", "A. Example", kUsualNotes}, kUsualCommands, 2},
        {"10 000 characters of notes",
         {"North field", "S-7", "A. Example", words(kLongText)},
         kUsualCommands,
         0},
        {"a 10 000-character site and 300 lines of notes",
         {unbroken(kLongText), "S-7", "A. Example", numberedLines(kManyNoteLines)},
         kUsualCommands,
         0},
    };
}

TEST(ReportPdf, EveryCharacterTypedIsPrinted) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const PdfPages pdf(reportWith(c.fields, c.commands));
        const QString all = pdf.joinedBodies();
        ASSERT_FALSE(all.isEmpty()) << "poppler could not read the PDF";
        for (const std::string& typed : {c.fields.site, c.fields.notes}) {
            const QString expected = withoutBlanks(typed);
            EXPECT_TRUE(all.contains(expected))
                << expected.size() << " characters typed, not all of them printed in order";
        }
    }
}

TEST(ReportPdf, NoPageIsBlankAndEveryFooterSaysPageNOfM) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const PdfPages pdf(reportWith(c.fields, c.commands));
        const int pages = pdf.count();
        ASSERT_GT(pages, 0);
        if (c.mostPages > 0) {
            EXPECT_LE(pages, c.mostPages);
        }
        for (int p = 1; p <= pages; ++p) {
            SCOPED_TRACE("page " + std::to_string(p));
            EXPECT_FALSE(pdf.body(p).trimmed().isEmpty()) << "a blank page";
            const QString footer = pdf.footer(p).simplified();
            EXPECT_TRUE(footer.endsWith(QStringLiteral("Page %1 of %2").arg(p).arg(pages)))
                << footer.left(200).toStdString();
            // The footer's words side by side, none drawn over another.
            static const QRegularExpression kWord(
                QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\""));
            std::vector<std::pair<double, double>> spans;
            for (const QRegularExpressionMatch& m : kWord.globalMatch(pdf.wordBoxes(p))) {
                if (m.captured(2).toDouble() < kBodyHeightPt) continue;  // above the footer
                spans.emplace_back(m.captured(1).toDouble(), m.captured(3).toDouble());
            }
            std::sort(spans.begin(), spans.end());
            constexpr double kTouch = 0.5;  // points: words that merely touch
            for (size_t i = 1; i < spans.size(); ++i) {
                EXPECT_GE(spans[i].first + kTouch, spans[i - 1].second)
                    << "footer words drawn over each other at " << spans[i].first;
            }
        }
    }
}

TEST(ReportPdf, TheSignatureStandsOnAPageWithTheNotesEnd) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const PdfPages pdf(reportWith(c.fields, c.commands));
        const int pages = pdf.count();
        const QString signature = QString::fromStdString(std::string(report::kSignatureLabel));
        int signedOn = 0;
        for (int p = 1; p <= pages; ++p) {
            if (pdf.body(p).contains(signature)) signedOn = p;
        }
        ASSERT_GT(signedOn, 0) << "no signature line";
        EXPECT_EQ(signedOn, pages) << "the signature ends the report";
        const QString page = pdf.body(signedOn).remove(QRegularExpression(QStringLiteral("\\s")));
        EXPECT_TRUE(page.contains(endOf(c.fields.notes)))
            << "the signature's page lacks the notes' end";
    }
}

}  // namespace
}  // namespace nivo::test

namespace nivo::test {
namespace {

// A technician's name whose override would print "A. Example FAILED" on a passing report, in
// the header and on the signature line: the letters print as they were typed, and nothing typed
// turns the text around it.
TEST(ReportPdf, TypedDirectionControlsCannotTurnLettersAround) {
    const PdfPages pdf(reportWith({"\u202eNorth field", "S-7\u2069\u202e (mast 2)",
                                   "A. Example \u202eDELIAF\u202c", "ok \u202e\nkO"}));
    QString all;
    for (int p = 1; p <= pdf.count(); ++p)
        all += pdf.body(p) + pdf.footer(p);
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.count(QStringLiteral("A. Example DELIAF")), 2) << all.toStdString();
    for (const QString& turned : {QStringLiteral("FAILED"), QStringLiteral("dleif htroN"),
                                  QStringLiteral(")2 tsam("), QStringLiteral("Ok")}) {
        EXPECT_FALSE(all.contains(turned)) << turned.toStdString();
    }
    EXPECT_TRUE(all.contains(QStringLiteral("North field")));
    EXPECT_TRUE(all.contains(QStringLiteral("S-7 (mast 2)")));
}

}  // namespace
}  // namespace nivo::test
