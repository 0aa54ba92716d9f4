#pragma once
// The report as one self-contained HTML page that prints on A4: styles inline, the chart as inline
// SVG, nothing fetched, long words wrapped inside the page. Every text the user typed (site,
// station, technician, notes) and every text the station or the link produced goes through
// htmlEscaped(), so none of it can become markup; what the user typed is also set apart in its
// own direction (typedText()), so it cannot reorder the page around it. Pure.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/report/report_data.h"

namespace nivo::report {

struct HtmlOptions {
    // The SVG chart; off for viewers that draw the chart themselves (Qt's rich text has no SVG).
    bool chart = true;
    // How a typed text is set apart in its own direction: HTML's <bdi> element for browsers
    // (the page's text then holds no invisible characters, which a PDF's text would keep), or
    // the isolate characters themselves for Qt's rich text, which has no <bdi>.
    enum class Isolates : uint8_t { Markup, Characters };
    Isolates isolates = Isolates::Markup;
};

[[nodiscard]] std::string reportHtml(const Report& r, HtmlOptions options = {});

// `text` as HTML character data or an attribute value: & < > " ' as entities, control characters
// other than tab and line feed dropped (HTML has no place for them).
[[nodiscard]] std::string htmlEscaped(std::string_view text);

// The chart as an SVG element of the given size in CSS pixels.
[[nodiscard]] std::string irradianceSvg(const Report& r, int width, int height);

}  // namespace nivo::report
