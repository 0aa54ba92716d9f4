/*
 * Writes a report as one self-contained HTML page, with its style sheet and the irradiance chart
 * as inline SVG. The wording and the rows come from the report texts as plain strings, and the
 * helpers here wrap them in markup, so text is escaped at the point where it enters the page.
 * reportHtml() appends the sections in reading order. The options decide whether the chart is
 * drawn and whether direction isolates stay as characters or become tags.
 */
#include "core/report/report_html.h"

#include <string_view>
#include <utility>

#include "core/readings/measurement_decoding.h"
#include "core/report/checks.h"
#include "core/report/irradiance_chart.h"
#include "core/report/report_texts.h"

namespace nivo::report {
namespace {

// In SVG units. Less the margins below, the plot area is 640 - 56 - 12 = 572 wide and 220 - 10 -
// 44 = 166 high.
constexpr int kChartWidth = 640;
constexpr int kChartHeight = 220;
// The plot area inside the SVG: room for the irradiance labels on the left and the time labels
// and the legend below.
constexpr double kPlotLeft = 56;
constexpr double kPlotTop = 10;
constexpr double kPlotRight = 12;
constexpr double kPlotBottom = 44;
constexpr double kTickLabelGap = 6;
// This and the legend's drop are measured from the plot's bottom edge; both must stay under
// kPlotBottom (44), or the text falls outside the picture.
constexpr double kTimeLabelDrop = 16;
constexpr double kLegendDrop = 36;
constexpr double kLegendItemWidth = 150;
constexpr double kLegendSwatch = 18;
constexpr double kMarkerRadius = 2.5;
constexpr unsigned char kFirstPrintable = 0x20;
// For viewers with little CSS (Qt's rich text, which takes cell padding in px only).
constexpr std::string_view kTableAttributes = "cellspacing=\"0\" cellpadding=\"3\"";

// On A4 with its margins. Tables are laid out fixed, each column its share of the width, so a
// word too long for its cell (a pasted path, a serial number with no blanks) breaks inside it
// rather than pushing the table past the page's edge, where a printed copy loses it; the notes
// and the signature break such words too. Headings stay with what follows them, and the
// signature with the end of the notes.
constexpr const char* kStyle = R"(
@page { size: A4; margin: 15mm; }
body { font-family: Helvetica, Arial, sans-serif; font-size: 9pt; color: #212121; margin: 0; }
h1 { font-size: 17pt; margin: 0 0 6pt 0; }
h2 { font-size: 12pt; margin: 14pt 0 4pt 0; padding-bottom: 2pt; border-bottom: 1px solid #9e9e9e; break-after: avoid; page-break-after: avoid; }
table { border-collapse: collapse; width: 100%; table-layout: fixed; }
th, td { text-align: left; padding: 2px 3px; border-bottom: 1px solid #e0e0e0; vertical-align: top; }
th, td, .notes, .signature, .banner { overflow-wrap: break-word; word-wrap: break-word; }
th { background-color: #eeeeee; }
table.facts th { background-color: transparent; font-weight: bold; }
td.num { text-align: right; }
td.verdict { font-weight: bold; text-align: center; }
.banner { margin: 8pt 0 4pt 0; padding: 6pt 8pt; font-size: 13pt; font-weight: bold; }
.note { color: #616161; font-size: 9pt; }
.notes { white-space: pre-wrap; border: 1px solid #e0e0e0; padding: 6pt; min-height: 24pt; }
.signature { margin-top: 36pt; width: 60%; border-top: 1px solid #212121; padding-top: 2pt; break-before: avoid; page-break-before: avoid; }
svg { max-width: 100%; height: auto; }
* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
)";

// The verdict's JSON key is also its CSS class, which ties the rules of verdictStyles() to the
// banner and the verdict cells. Changing a key changes both together.
std::string verdictClass(Verdict v) {
    return std::string(verdictKey(v));
}

// One class per verdict, with its colours.
std::string verdictStyles() {
    std::string out;
    for (Verdict v : {Verdict::Pass, Verdict::Warn, Verdict::Fail}) {
        const VerdictColors c = verdictColors(v);
        out += "." + verdictClass(v) + " { background-color: " + std::string(c.fill) +
               "; color: " + std::string(c.text) + "; }\n";
    }
    return out;
}

// The columns' widths as percentages, which a fixed table layout keeps whatever the cells hold.
std::string columns(const std::vector<double>& shares) {
    // The shares need not add up to 1, but their total must not be zero: 1, 1 and 2 give 25.0%,
    // 25.0% and 50.0%.
    constexpr double kPercent = 100;
    double total = 0;
    for (double s : shares)
        total += s;
    std::string out = "<colgroup>";
    for (double s : shares)
        out += "<col style=\"width: " + fixedText(s / total * kPercent, 1) + "%\">";
    return out + "</colgroup>\n";
}

// `text` escaped, its isolates (typedText()'s, the only ones a shown text holds) as `options`
// says.
std::string shown(const std::string& text, HtmlOptions options) {
    // Escaping has to come first; done after the replacement, it would turn the <bdi> tags into
    // visible text.
    std::string out = htmlEscaped(text);
    if (options.isolates == HtmlOptions::Isolates::Characters) return out;
    for (const auto& [from, to] :
         {std::pair<std::string_view, std::string_view>{kIsolateStart, "<bdi>"},
          {kIsolateEnd, "</bdi>"}}) {
        // The search resumes at the replaced spot. That ends, because the tag put there does not
        // contain the mark being looked for.
        for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at))
            out.replace(at, from.size(), to);
    }
    return out;
}

// Labels are only escaped, while values go through shown(), since they can hold typed text with
// isolates.
std::string factsTable(const std::vector<Fact>& facts, HtmlOptions options) {
    std::string out = "<table class=\"facts\" " + std::string(kTableAttributes) + ">\n" +
                      columns({kFactLabelShare, 1 - kFactLabelShare});
    for (const auto& [label, value] : facts) {
        out +=
            "<tr><th>" + htmlEscaped(label) + "</th><td>" + shown(value, options) + "</td></tr>\n";
    }
    return out + "</table>\n";
}

// `cellClass(row, column)` gives a cell's class ("" for none).
template <typename CellClass>
std::string table(const TextTable& t, CellClass cellClass) {
    // The column widths come from the table's shares, so there should be one share for each column
    // of the header.
    std::string out =
        "<table " + std::string(kTableAttributes) + ">\n" + columns(t.shares) + "<tr>";
    for (const std::string& h : t.header)
        out += "<th>" + htmlEscaped(h) + "</th>";
    out += "</tr>\n";
    for (size_t row = 0; row < t.rows.size(); ++row) {
        out += "<tr>";
        for (size_t col = 0; col < t.rows[row].size(); ++col) {
            // The class goes into the attribute unescaped, so the callback must return plain class
            // names, several separated by blanks.
            const std::string cls = cellClass(row, col);
            out += (cls.empty() ? "<td>" : "<td class=\"" + cls + "\">") +
                   htmlEscaped(t.rows[row][col]) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

// Coordinates with one decimal, a "." whatever the locale.
std::string number(double x) {
    return fixedText(x, 1);
}

std::string section(std::string_view title) {
    return "<h2>" + htmlEscaped(title) + "</h2>\n";
}

}  // namespace

// The result fits both element text and quoted attributes, as both kinds of quotes are replaced.
// Control characters other than tab and newline are dropped, carriage returns and 0x7F included;
// the bytes of multi-byte UTF-8 characters are copied unchanged.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC2 is negative and would pass for a control
        // character in the test below; the cast keeps it at 194.
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&':
                out += "&amp;";
                // Continues the loop over the text, not the switch, so the character itself is not
                // appended as well.
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '"':
                out += "&quot;";
                continue;
            case '\'':
                out += "&#39;";
                continue;
            // Kept because the notes are styled pre-wrap, where line breaks and tabs show as
            // typed.
            case '\t':
            case '\n':
                out += ch;
                continue;
            default:
                break;
        }
        if (c < kFirstPrintable || c == 0x7F) continue;
        out += ch;
    }
    return out;
}

// Elements are painted in the order written: grid lines, labels, frame, then the curves on top.
// Without an answered read the axes and the legend are still drawn, only the curves are missing.
std::string irradianceSvg(const Report& r, int width, int height) {
    const IrradianceChart chart = irradianceChart(r.reads);
    const ChartBox box{kPlotLeft, kPlotTop, width - kPlotLeft - kPlotRight,
                       height - kPlotTop - kPlotBottom};
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) +
                      "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"10\">\n";
    const double bottom = box.top + box.height;
    for (double t : chart.irradiance.ticks) {
        // Only the height of this point is used; the time is set to the axis' low end merely to
        // complete it. The line then runs across the whole plot.
        const ChartPoint p = toBox(chart.time, chart.irradiance, {chart.time.low, t}, box);
        out += "<line x1=\"" + number(box.left) + "\" y1=\"" + number(p.y) + "\" x2=\"" +
               number(box.left + box.width) + "\" y2=\"" + number(p.y) +
               "\" stroke=\"#e0e0e0\"/>\n<text x=\"" + number(box.left - kTickLabelGap) +
               "\" y=\"" + number(p.y) + "\" text-anchor=\"end\" dominant-baseline=\"middle\">" +
               htmlEscaped(tickText(t)) + "</text>\n";
    }
    for (double t : chart.time.ticks) {
        // Here only the horizontal position counts; the labels' height is fixed below the plot.
        const ChartPoint p = toBox(chart.time, chart.irradiance, {t, chart.irradiance.low}, box);
        out += "<text x=\"" + number(p.x) + "\" y=\"" + number(bottom + kTimeLabelDrop) +
               "\" text-anchor=\"middle\">" + htmlEscaped(tickText(t)) + " s</text>\n";
    }
    // Drawn after the grid lines so that it covers their ends, and without a fill so that they
    // stay visible.
    out += "<rect x=\"" + number(box.left) + "\" y=\"" + number(box.top) + "\" width=\"" +
           number(box.width) + "\" height=\"" + number(box.height) +
           "\" fill=\"none\" stroke=\"#9e9e9e\"/>\n";
    // The text is written at the origin, then turned a quarter to the left and moved to the middle
    // of the plot's height: 10 + 166 / 2 = 93 for the page's chart.
    out += "<text transform=\"translate(12 " + number(box.top + box.height / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">W/m\u00B2</text>\n";
    for (size_t c = 0; c < chart.curves.size(); ++c) {
        const ChartCurve& curve = chart.curves[c];
        const std::string color(curve.color);
        // One polyline for each run of points, so the line breaks at a failed read instead of
        // bridging it.
        for (const auto& run : curve.runs) {
            std::string points;
            for (const ChartPoint& d : run) {
                const ChartPoint p = toBox(chart.time, chart.irradiance, d, box);
                points += number(p.x) + "," + number(p.y) + " ";
                // The dots are needed beside the line: a run of a single read has a polyline of
                // one point, which draws no stroke.
                out += "<circle cx=\"" + number(p.x) + "\" cy=\"" + number(p.y) + "\" r=\"" +
                       number(kMarkerRadius) + "\" fill=\"" + color + "\"/>\n";
            }
            out += "<polyline fill=\"none\" stroke-width=\"1.5\" stroke=\"" + color +
                   "\" points=\"" + points + "\"/>\n";
        }
        // The entries stand side by side, at 56 and at 56 + 150 = 206. A name starts 18 + 6 = 24
        // to the right of its entry's start, so it has to fit in the remaining 126.
        const double x = box.left + c * kLegendItemWidth;
        const double y = bottom + kLegendDrop;
        out += "<line x1=\"" + number(x) + "\" y1=\"" + number(y) + "\" x2=\"" +
               number(x + kLegendSwatch) + "\" y2=\"" + number(y) +
               "\" stroke-width=\"2\" stroke=\"" + color + "\"/>\n<text x=\"" +
               number(x + kLegendSwatch + kTickLabelGap) + "\" y=\"" + number(y) +
               "\" dominant-baseline=\"middle\">" + htmlEscaped(curve.name) + "</text>\n";
    }
    return out + "</svg>\n";
}

std::string reportHtml(const Report& r, HtmlOptions options) {
    // A title holds no markup: the isolates' characters there, or in a browser's page none
    // (the direction controls are gone already).
    std::string title = titleText(r);
    if (options.isolates == HtmlOptions::Isolates::Markup) {
        for (std::string_view mark : {kIsolateStart, kIsolateEnd}) {
            // Erasing pulls the rest of the title forward, so the search goes on from the same
            // position.
            for (size_t at = title.find(mark); at != std::string::npos; at = title.find(mark, at))
                title.erase(at, mark.size());
        }
    }
    // The style rules go in unescaped, as entities are not decoded inside a style element; the
    // title does need escaping.
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        htmlEscaped(title) + "</title>\n<style>" + kStyle + verdictStyles() +
        "</style>\n</head>\n<body>\n";
    out += "<h1>" + htmlEscaped(kReportTitle) + "</h1>\n";
    // Passes the options on, since the facts can hold typed text whose isolates need the same
    // treatment as in the notes.
    out += factsTable(headerFacts(r), options);
    out += "<div class=\"banner " + verdictClass(r.verdict) + "\">" + htmlEscaped(verdictText(r)) +
           "</div>\n<p class=\"note\">" + htmlEscaped(kIndicativeNote) + "</p>\n";

    out += section("Checks");
    out += table(checksTable(r), [&r](size_t row, size_t col) {
        constexpr size_t kVerdictColumn = 1;
        // Looks up the verdict by row number, so checksTable() must give one row for each check,
        // in the order of r.checks. A sorted or filtered table would colour the wrong cells or
        // read past the end.
        return col == kVerdictColumn ? "verdict " + verdictClass(r.checks[row].verdict)
                                     : std::string();
    });

    out += section("Values over the run");
    out += table(valuesTable(r), [](size_t, size_t col) {
        // Columns from the third on are right-aligned so that their figures line up; the class is
        // set on the data cells only, and the header stays left-aligned.
        constexpr size_t kFirstNumberColumn = 2;
        return col >= kFirstNumberColumn ? std::string("num") : std::string();
    });
    if (options.chart) {
        out += section("Irradiance during the run");
        out += irradianceSvg(r, kChartWidth, kChartHeight);
    }

    out += section("Communication during the run");
    out += table(communicationTable(r), [](size_t, size_t) { return std::string(); });

    out += section("Commands sent since the program started");
    // Built once, because its rows decide between the table and the sentence that replaces it.
    const TextTable commands = commandsTable(r);
    if (commands.rows.empty()) {
        out += "<p>" + htmlEscaped(kNoCommandsText) + "</p>\n";
    } else {
        out += table(commands, [](size_t, size_t) { return std::string(); });
    }
    // An empty note adds no paragraph at all.
    if (const std::string note = commandsNote(r); !note.empty())
        out += "<p class=\"note\">" + htmlEscaped(note) + "</p>\n";

    out += section("Notes");
    // Empty notes still get their box, which the style keeps at least 24pt high.
    out += "<div class=\"notes\">" +
           (r.fields.notes.empty() ? std::string() : shown(notesText(r), options)) + "</div>\n";
    // Comes directly after the notes, because the style asks for no page break before it and so
    // keeps it with their end.
    out += "<div class=\"signature\">" + shown(signatureText(r), options) + "</div>\n";
    return out + "</body>\n</html>\n";
}

}  // namespace nivo::report
