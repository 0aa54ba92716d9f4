#pragma once
// The normalization panel: auto-normalization (with the outcome of its last run in normResult)
// and the manual values of both cells.
// Thread: GUI thread only.
#include <QFrame>

class QLineEdit;
class QPushButton;

namespace nivo {

struct AppContext;
class CommandDialog;

class NormalizationPanel : public QFrame {
    Q_OBJECT
public:
    NormalizationPanel(AppContext& ctx, QWidget* parent);

    // Empties normC and normD, then sends "Auto Normalization". Returns the open dialog.
    CommandDialog* onAutoNormalize();

    QPushButton* autoNormButton = nullptr;
    QLineEdit* normResultEntry = nullptr;  // read-only, normResult
    QLineEdit* normC_entry = nullptr;      // Field::normCUpdate
    QLineEdit* normD_entry = nullptr;      // Field::normDUpdate
    QPushButton* updateCButton = nullptr;
    QPushButton* updateDButton = nullptr;

private:
    AppContext& ctx_;
};

}  // namespace nivo
