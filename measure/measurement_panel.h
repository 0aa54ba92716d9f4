#pragma once
// The measurement panel: read once or continuously, counters, status lamp.
// Thread: GUI thread only.
#include <QFrame>

namespace nivo {

struct AppContext;

class MeasurementPanel : public QFrame {
    Q_OBJECT
public:
    MeasurementPanel(AppContext& ctx, QWidget* parent);

private:
    AppContext& ctx_;
};

}  // namespace nivo
