/*
 * Sets the style and palette of the whole application, and greys disabled text for single windows
 * on top of that.
 */
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

const QColor kDisabledText{0x80, 0x80, 0x80};

}  // namespace

void applyLightTheme() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xEB, 0xEB, 0xEB));
    p.setColor(QPalette::WindowText, QColor(0x1A, 0x1A, 0x1A));
    p.setColor(QPalette::Base, QColor(0xF9, 0xF9, 0xFA));
    p.setColor(QPalette::AlternateBase, QColor(0xE5, 0xE5, 0xE5));
    p.setColor(QPalette::Text, QColor(0x1A, 0x1A, 0x1A));
    p.setColor(QPalette::Button, QColor(0xE0, 0xE0, 0xE0));
    p.setColor(QPalette::ButtonText, QColor(0x1A, 0x1A, 0x1A));
    p.setColor(QPalette::Highlight, kThemeBlue);
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Must follow the plain Text colour above: setting a role without a group sets it for all
    // groups and would overwrite this one.
    p.setColor(QPalette::Disabled, QPalette::Text, kDisabledText);
    QApplication::setPalette(p);
}

void showDisabledButtonsAsDisabled(QWidget& window) {
    // Starts from the window's own palette to keep its other colours; child widgets inherit the
    // change unless they set these roles themselves.
    QPalette p = window.palette();
    p.setColor(QPalette::Disabled, QPalette::ButtonText, kDisabledText);
    p.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledText);
    window.setPalette(p);
}

}  // namespace nivo
