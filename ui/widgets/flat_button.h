#pragma once
// The program's push button: a flat rounded face in the colours kept on the button (see
// widgets.h), with its text centred, drawn here rather than through a style sheet per button.
// A style sheet per button made building the window and every enabling or disabling of a
// button group pay for parsing and polishing; these paint straight from the properties.
// Thread: GUI.
#include <QPushButton>

namespace nivo {

class FlatButton final : public QPushButton {
public:
    FlatButton(const QString& text, QWidget* parent);

    // The text and 2 pixels on each side; callers mostly fix the size anyway.
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace nivo
