#pragma once
// The program's colours that stand for something, each named once: the window's buttons, the
// trend, the report's pages and chart all take them from here (widgets as QColor, pages as the
// text). Plain constant data, readable from every thread.
#include <string_view>

namespace nivo::palette {

// Stopping what runs: "Stop" of continuous reading, "Cancel" of a scan or a station search; and
// a failed check of the report.
inline constexpr std::string_view kStopRed = "#c62828";
inline constexpr std::string_view kStopRedHover = "#b71c1c";
// The command dialog's "Cancel", a red of its own.
inline constexpr std::string_view kCommandCancelRed = "#cc3333";
inline constexpr std::string_view kCommandCancelRedHover = "#a32929";
// Going ahead and success: "Connect", "Use These Settings", a command's "OK" after success, a
// passed check, the soiling ratio's curve and the soiling summary's valid days; the darker one
// is also a found station's text.
inline constexpr std::string_view kGoGreen = "#2e7d32";
inline constexpr std::string_view kGoGreenHover = "#1b5e20";
// A warned check.
inline constexpr std::string_view kWarnAmber = "#f9a825";
// A failed read in the trend; the recording's indicator.
inline constexpr std::string_view kFailureRed = "#d32f2f";
// The irradiance curves, in the trend and the report's chart; the soiling summary draws its
// fitted soiling rate in the first and its cleanings in the second.
inline constexpr std::string_view kCleanCurve = "#1e88e5";
inline constexpr std::string_view kSoiledCurve = "#f57c00";
// Every chart's grid, its frame (also the soiling summary's days too thin to count) and its
// labels (also the trend's connection marks).
inline constexpr std::string_view kChartGrid = "#e0e0e0";
inline constexpr std::string_view kChartFrame = "#9e9e9e";
inline constexpr std::string_view kChartText = "#424242";
// Text on a coloured badge.
inline constexpr std::string_view kDarkText = "#212121";
inline constexpr std::string_view kLightText = "#ffffff";

}  // namespace nivo::palette
