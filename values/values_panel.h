#pragma once
// The values panel: the last measurement block, one bordered box per value. It registers itself
// as the values display of the device reader, and flashes the boxes' borders green when fresh
// values arrive so the user sees a read happened even when nothing changed. Thread: GUI thread
// only.
#include <QColor>
#include <QFrame>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QGridLayout;
class QTimer;

namespace nivo {

struct AppContext;
enum class Field;
struct ValueTexts;

inline const QColor kValBoxBorder{0xAA, 0xAA, 0xAA};
inline const QColor kValBoxFlashBorder{0x00, 0xC8, 0x53};
inline constexpr int kValBoxBorderWidth = 1;
inline constexpr int kValBoxFlashBorderWidth = 2;
inline constexpr std::chrono::milliseconds kFlashDuration{400};

// A value box's border as it is drawn now (kept as properties of the box).
[[nodiscard]] QColor valBoxBorderColor(const QFrame* box);
[[nodiscard]] int valBoxBorderWidth(const QFrame* box);

class ValuesPanel : public QFrame {
    Q_OBJECT
public:
    ValuesPanel(AppContext& ctx, QWidget* parent);
    ~ValuesPanel() override;

    // One value box in the panel's grid: a value label following `field` and a unit label
    // (" " + unit, or empty when the value has no unit).
    QFrame* makeValBox(QWidget* parent, Field field, const QString& unit, int row, int column);

    // The device reader's values display: decodes the measurement block into the value fields
    // and flashes the boxes.
    // Without words (or with fewer than the block holds) every field shows "-" and nothing
    // flashes.
    void printRegisters(std::optional<std::span<const uint16_t>> words);

    // Green, wider borders now; back to normal kFlashDuration after the earliest flash whose
    // restore is still pending.
    void flashValBoxes();

    [[nodiscard]] const std::vector<QFrame*>& valBoxes() const { return valBoxes_; }

    [[nodiscard]] QFrame* valFrame() const { return valFrame_; }

private:
    QFrame* valFrame_ = nullptr;
    void buildLayout();
    void showTexts(const ValueTexts& texts);
    void setBorders(const QColor& color, int width);

    AppContext& ctx_;
    QGridLayout* grid_ = nullptr;
    std::vector<QFrame*> valBoxes_;  // in the order built
    QTimer* restoreTimer_ = nullptr;
};

}  // namespace nivo
