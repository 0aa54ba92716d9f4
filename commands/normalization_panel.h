#pragma once
// The normalization panel: auto-normalization and manual values of both cells.
// Thread: GUI thread only.
#include <QFrame>

namespace nivo {

struct AppContext;

class NormalizationPanel : public QFrame {
    Q_OBJECT
public:
    NormalizationPanel(AppContext& ctx, QWidget* parent);

private:
    AppContext& ctx_;
};

}  // namespace nivo
