#pragma once
// The values panel: the last measurement block, one bordered box per value.
// Thread: GUI thread only.
#include <QFrame>

namespace nivo {

struct AppContext;

class ValuesPanel : public QFrame {
    Q_OBJECT
public:
    ValuesPanel(AppContext& ctx, QWidget* parent);

private:
    AppContext& ctx_;
};

}  // namespace nivo
