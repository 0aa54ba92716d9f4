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

    [[nodiscard]] QPushButton* autoNormButton() const { return autoNormButton_; }
    [[nodiscard]] QLineEdit* normResultEntry() const {
        return normResultEntry_;
    }                                                                    // read-only, normResult
    [[nodiscard]] QLineEdit* normCEntry() const { return normCEntry_; }  // Field::normCUpdate
    [[nodiscard]] QLineEdit* normDEntry() const { return normDEntry_; }  // Field::normDUpdate
    [[nodiscard]] QPushButton* updateCButton() const { return updateCButton_; }
    [[nodiscard]] QPushButton* updateDButton() const { return updateDButton_; }

private:
    QPushButton* autoNormButton_ = nullptr;
    QLineEdit* normResultEntry_ = nullptr;
    QLineEdit* normCEntry_ = nullptr;
    QLineEdit* normDEntry_ = nullptr;
    QPushButton* updateCButton_ = nullptr;
    QPushButton* updateDButton_ = nullptr;
    AppContext& ctx_;
};

}  // namespace nivo
