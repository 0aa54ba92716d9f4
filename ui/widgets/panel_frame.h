#pragma once
// The gray rounded background of the main window's panels, painted directly: a style sheet on
// the panel would send every widget inside it through style-sheet polishing as well.
// Thread: GUI.
#include <QFrame>

namespace nivo {

inline const QColor kPanelColor{0xDB, 0xDB, 0xDB};
inline constexpr int kPanelCornerRadius = 6;

class PanelFrame final : public QFrame {
public:
    explicit PanelFrame(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace nivo
