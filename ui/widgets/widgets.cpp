/*
 * Builds the shared fonts, buttons, frames and read-only entries, and carries the colours of a
 * button from caller to painting. The setters store colours as dynamic properties, and the three
 * colour getters read them back, falling back to the theme for a property that was never set. Qt
 * does not repaint a widget when a dynamic property changes, so the setters ask for the repaint
 * themselves.
 */
#include "ui/widgets/widgets.h"

#include <QFrame>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariant>
#include <algorithm>

#include "ui/display_fields.h"
#include "ui/widgets/flat_button.h"
#include "ui/widgets/panel_frame.h"

namespace nivo {
namespace {

const QStringList& fallbackFamilies() {
    static const QStringList families{QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans"),
                                      QStringLiteral("Noto Color Emoji"),
                                      QStringLiteral("Symbola")};
    return families;
}

// An unset property comes back as an invalid QVariant, which is how a button that was never
// coloured is told from one with a stored colour.
QColor colorProperty(const QPushButton* b, const char* name, const QColor& fallback) {
    const QVariant v = b->property(name);
    return v.isValid() ? v.value<QColor>() : fallback;
}

}  // namespace

QFont helvetica(int points, bool bold) {
    QFont f;
    f.setFamilies(QStringList{QStringLiteral("Helvetica")} + fallbackFamilies());
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

QFont courier(int points) {
    QFont f;
    f.setFamilies(QStringList{QStringLiteral("Courier"), QStringLiteral("Nimbus Mono PS"),
                              QStringLiteral("DejaVu Sans Mono")} +
                  fallbackFamilies());
    // Steers Qt towards a fixed-width font when none of the named families is installed.
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(points);
    return f;
}

void setButtonColors(QPushButton* button, const QColor& color, const QColor& hover) {
    button->setProperty("fgColor", color);
    button->setProperty("hoverColor", hover);
    button->update();
}

// The colours passed in are not remembered while the button is disabled, so the caller gives them
// again when enabling it.
void setButtonActive(QPushButton* button, bool enabled, const QColor& color, const QColor& hover) {
    button->setEnabled(enabled);
    if (enabled) {
        setButtonColors(button, color, hover);
    } else {
        // The hover colour is gray as well, because a FlatButton shows its hover colour even when
        // disabled and would otherwise seem to react to the pointer.
        setButtonColors(button, kGray, kGray);
    }
}

void setButtonTextColor(QPushButton* button, const QColor& text) {
    button->setProperty("textColor", text);
    button->update();
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    widget->setPalette(p);
}

void setFillColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    // Without this a child widget leaves its background to its parent, and the colour set above
    // would not show.
    widget->setAutoFillBackground(true);
}

QColor buttonColor(const QPushButton* b) {
    return colorProperty(b, "fgColor", kThemeBlue);
}
QColor buttonHoverColor(const QPushButton* b) {
    return colorProperty(b, "hoverColor", kThemeBlueHover);
}
QColor buttonTextColor(const QPushButton* b) {
    return colorProperty(b, "textColor", kButtonTextColor);
}

QPushButton* makeButton(QWidget* parent, const QString& text, std::function<void()> command,
                        int width, const ButtonOptions& extra) {
    auto* b = new FlatButton(text, parent);
    b->setFixedHeight(kButtonHeight);
    b->setFont(extra.font.value_or(helvetica(12)));
    if (width != 0) b->setFixedWidth(width);
    b->setProperty("fgColor", extra.color.value_or(kThemeBlue));
    b->setProperty("hoverColor", extra.hover.value_or(kThemeBlueHover));
    b->setProperty("textColor", extra.textColor.value_or(kButtonTextColor));
    // Changes the state only: a button created disabled keeps its normal colours, unlike one
    // disabled through setButtonActive.
    if (extra.enabled) b->setEnabled(*extra.enabled);
    // Calling an empty std::function would throw, so no command means no connection. The button is
    // also the context object, so the connection and its copy of the command end with it.
    if (command) QObject::connect(b, &QPushButton::clicked, b, [command] { command(); });
    return b;
}

// Measures the text and font as they are now, so it has to run after both are set, and again if
// the text grows.
void fitDialogButton(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QSize textSize = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    const QSize styled =
        button->style()->sizeFromContents(QStyle::CT_PushButton, &option, textSize, button);
    // Only ever raises the minimum: if the style asks for 80, a minimum of 0 becomes 80 and one of
    // 100 stays.
    button->setMinimumWidth(std::max(styled.width(), button->minimumWidth()));
}

QFrame* makePanelFrame(QWidget* parent) {
    auto* f = new PanelFrame(parent);
    f->setObjectName(QStringLiteral("panel"));
    return f;
}

QFrame* makePlainFrame(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

QLineEdit* makeRoEntry(QWidget* parent, DisplayFields& fields, Field field, int width) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFixedHeight(kEntryHeight);
    e->setFixedWidth(width);
    e->setFont(fontNorm());
    fields.bind(e, field);
    return e;
}

}  // namespace nivo
