// The program's buttons paint their own face: the colours a user sees are the ones kept on the
// button, in every state, and they follow a change at once.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QWidget>

#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kWidth = 120;

// A point on the face away from the rounded corners and the centred text.
QColor faceAt(QPushButton* b) {
    return b->grab().toImage().pixelColor(kButtonCornerRadius + 2, b->height() / 2);
}

TEST(FlatButtonTest, FaceShowsTheButtonsColoursInEveryState) {
    QWidget parent;
    ButtonOptions o;
    o.color = QColor(0x2E, 0x7D, 0x32);
    o.hover = QColor(0x1B, 0x5E, 0x20);
    QPushButton* b = makeButton(&parent, QStringLiteral("OK"), {}, kWidth, o);
    parent.show();
    EXPECT_EQ(b->size(), QSize(kWidth, kButtonHeight));
    EXPECT_EQ(faceAt(b), *o.color);
    b->setAttribute(Qt::WA_UnderMouse, true);  // as when the pointer is over it
    EXPECT_EQ(faceAt(b), *o.hover);
    b->setAttribute(Qt::WA_UnderMouse, false);

    b->setEnabled(false);  // disabled keeps its colours; groups recolour it explicitly
    EXPECT_EQ(faceAt(b), *o.color);

    setButtonColors(b, kDisabledColor, kDisabledHover);
    EXPECT_EQ(faceAt(b), kDisabledColor);
    EXPECT_EQ(buttonHoverColor(b), kDisabledHover);
}

TEST(FlatButtonTest, WithoutAFixedWidthTheTextFits) {
    QWidget parent;
    const QString text = QString::fromUtf8("Disable Night-Sleep Mode  \U0001F319\u20E0");
    QPushButton* b = makeButton(&parent, text, {});
    EXPECT_GE(b->sizeHint().width(), b->fontMetrics().horizontalAdvance(text));
}

}  // namespace
}  // namespace nivo
