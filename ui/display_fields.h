#pragma once
// The nineteen observable text fields that panels show. Widgets bind to a field and follow its
// changes; editable entries write back what the user types.
// Thread: GUI thread only.
#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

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

// The field's name as text, for log lines, widget properties and test names.
[[nodiscard]] QString fieldName(Field field);
// The field of that name ("gC"), as the station core's table of values names them.
[[nodiscard]] std::optional<Field> fieldNamed(QStringView name);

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
