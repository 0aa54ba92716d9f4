#pragma once
// The report's UTF-8 texts and "#rrggbb" colours as Qt takes them, for the window and the PDF.
// Pure.
#include <QColor>
#include <QString>
#include <string_view>

namespace nivo {

[[nodiscard]] inline QString qtText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

[[nodiscard]] inline QColor qtColor(std::string_view hex) {
    return QColor(qtText(hex));
}

}  // namespace nivo
