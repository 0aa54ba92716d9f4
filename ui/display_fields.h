#pragma once
// The observable text fields that panels show (kFieldCount of them). Widgets bind to a field and
// follow its changes; editable entries write back what the user types.
// Thread: GUI thread only.
#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <string_view>

#include "station/measurement_values.h"

class QLabel;
class QLineEdit;

namespace nivo {

enum class Field {
    // measurement values
    gC,
    gD,
    iC,
    iD,
    tC,
    tD,
    tE,
    SL,
    SR,
    LTO,
    normC,
    normD,
    // counters
    tries,
    failures,
    success,
    // forms
    slaveAddr,
    normResult,
    normCUpdate,
    normDUpdate,
};

inline constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::normDUpdate) + 1;

// The fields' names, in the order of the enum.
inline constexpr std::array<std::string_view, kFieldCount> kFieldNames{
    "gC",      "gD",        "iC",         "iD",          "tC",         "tD",    "tE",
    "SL",      "SR",        "LTO",        "normC",       "normD",      "tries", "failures",
    "success", "slaveAddr", "normResult", "normCUpdate", "normDUpdate"};
static_assert([] {
    for (std::string_view name : kFieldNames) {
        if (name.empty()) return false;  // a field added without its name
    }
    return true;
}());

// The field's name as text, for widget properties and test names.
[[nodiscard]] QString fieldName(Field field);

// The display field each measured value fills, in the order of `Value`.
struct ValueField {
    Value value;
    Field field;
};
// clang-format off
inline constexpr std::array<ValueField, kValueCount> kValueFields{{
    {Value::CleanIrradiance, Field::gC},        {Value::SoiledIrradiance, Field::gD},
    {Value::CleanCurrent, Field::iC},           {Value::SoiledCurrent, Field::iD},
    {Value::SoilingLoss, Field::SL},            {Value::SoilingRatio, Field::SR},
    {Value::CleanNorm, Field::normC},           {Value::SoiledNorm, Field::normD},
    {Value::CleanCellTemperature, Field::tC},   {Value::SoiledCellTemperature, Field::tD},
    {Value::PcbTemperature, Field::tE},         {Value::LtoVoltage, Field::LTO},
}};
// clang-format on
// In the order of `Value` (a value left out leaves a row of the wrong value behind), and no two
// values share a field.
static_assert([] {
    for (std::size_t i = 0; i < kValueFields.size(); ++i) {
        if (indexOf(kValueFields[i].value) != i) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kValueFields[j].field == kValueFields[i].field) return false;
        }
    }
    return true;
}());

[[nodiscard]] constexpr Field fieldOf(Value v) {
    return kValueFields[indexOf(v)].field;
}

class DisplayFields : public QObject {
    Q_OBJECT
public:
    explicit DisplayFields(QObject* parent = nullptr);

    [[nodiscard]] QString get(Field field) const { return values_[index(field)]; }
    // Setting a field to the text it already holds emits nothing.
    void set(Field field, const QString& text);

    // The label shows the field and follows it.
    void bind(QLabel* label, Field field);
    // The entry shows the field and follows it; what the user types goes back into the field.
    void bind(QLineEdit* entry, Field field);

signals:
    void changed(nivo::Field field, const QString& text);

private:
    static constexpr std::size_t index(Field field) { return static_cast<std::size_t>(field); }

    std::array<QString, kFieldCount> values_;
};

}  // namespace nivo
