#pragma once
// Shared look: fonts, outer spacing, colours, and the builders every panel uses.
// Thread: GUI thread only.
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>

#include "core/palette.h"

class QFrame;
class QLineEdit;
class QPushButton;
class QWidget;

namespace nivo {

class DisplayFields;
enum class Field;

// Fonts. Helvetica comes first; the fallbacks make sure every emoji in a caption draws.
[[nodiscard]] QFont helvetica(int points, bool bold = false);
[[nodiscard]] QFont courier(int points);
[[nodiscard]] inline QFont fontBold() {
    return helvetica(10, true);
}
[[nodiscard]] inline QFont fontTitle() {
    return helvetica(12, true);
}
[[nodiscard]] inline QFont fontNorm() {
    return helvetica(9);
}
[[nodiscard]] inline QFont fontVal() {
    return helvetica(12, true);
}
[[nodiscard]] inline QFont fontButtonIcon() {
    return helvetica(12);
}

// Outer spacing of the main panels: 3 px left and right, 1 px above and below.
inline constexpr int kPadX = 3;
inline constexpr int kPadY = 1;
[[nodiscard]] inline QMargins pad() {
    return {kPadX, kPadY, kPadX, kPadY};
}

// A colour of the palette (core/palette.h) for widgets.
[[nodiscard]] inline QColor paletteColor(std::string_view hex) {
    return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

// Colours.
inline const QColor kThemeBlue{0x3B, 0x8E, 0xD0};
inline const QColor kThemeBlueHover{0x36, 0x71, 0x9F};
inline const QColor kButtonTextColor{0xDC, 0xE4, 0xEE};
inline const QColor kGray{QStringLiteral("gray")};
inline const QColor kDisabledColor{0x75, 0x75, 0x75};
inline const QColor kDisabledHover{0x61, 0x61, 0x61};
// The "Cancel" of something running: a slave ID scan, a station search.
inline const QColor kCancelRed = paletteColor(palette::kStopRed);
inline const QColor kCancelRedHover = paletteColor(palette::kStopRedHover);

inline constexpr int kButtonHeight = 24;
inline constexpr int kEntryHeight = 24;
inline constexpr int kRoEntryWidth = 90;
inline constexpr int kButtonCornerRadius = 6;

// Button colours are kept as properties of the button ("fgColor", "hoverColor", "textColor"):
// the button paints itself from them, and tests read what a user sees.
void setButtonColors(QPushButton* button, const QColor& color, const QColor& hover);
// Enables a button in its colours, or disables it in gray, so that it looks as it acts.
void setButtonActive(QPushButton* button, bool enabled, const QColor& color, const QColor& hover);
void setButtonTextColor(QPushButton* button, const QColor& text);
[[nodiscard]] QColor buttonColor(const QPushButton* button);
[[nodiscard]] QColor buttonHoverColor(const QPushButton* button);
[[nodiscard]] QColor buttonTextColor(const QPushButton* button);

// Text colour of a label in every state, through its palette (a style sheet per label would
// cost a style-sheet polish each time).
void setTextColor(QWidget* widget, const QColor& color);
// A widget filled with one colour, such as a separator bar.
void setFillColor(QWidget* widget, const QColor& color);

struct ButtonOptions {
    std::optional<QColor> color;
    std::optional<QColor> hover;
    std::optional<QColor> textColor;
    std::optional<QFont> font;
    std::optional<bool> enabled;
};

// A button of height 24 in Helvetica 12, theme blue; `width` applies when non-zero; `extra`
// overrides the defaults.
QPushButton* makeButton(QWidget* parent, const QString& text, std::function<void()> command,
                        int width = 0, const ButtonOptions& extra = {});

// A dialog's closing button ("OK", "Cancel"): at least as wide as the platform style makes a
// push button with this text, so it is an easy target rather than its text plus a few pixels.
void fitDialogButton(QPushButton* button);

// A framed panel: light gray background with rounded corners, like every main panel.
QFrame* makePanelFrame(QWidget* parent);
// A frame without background of its own, for strips and groupings inside panels.
QFrame* makePlainFrame(QWidget* parent);

// A read-only entry showing a display field: height 24, fontNorm.
QLineEdit* makeRoEntry(QWidget* parent, DisplayFields& fields, Field field,
                       int width = kRoEntryWidth);

}  // namespace nivo
