/*
 * Holds the texts in an array indexed by the enum and announces each real change through one
 * signal, which every bound widget filters for its own field. An entry is bound both ways; the
 * loop ends because set() ignores a text the field already holds.
 */
#include "ui/display_fields.h"

#include <QLabel>
#include <QLineEdit>

namespace nivo {

QString fieldName(Field field) {
    const std::string_view name = kFieldNames[static_cast<std::size_t>(field)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

DisplayFields::DisplayFields(QObject* parent) : QObject(parent) {
    values_[index(Field::slaveAddr)] = QStringLiteral("42");
    values_[index(Field::tries)] = QStringLiteral("0");
    values_[index(Field::failures)] = QStringLiteral("0");
    values_[index(Field::success)] = QStringLiteral("0");
}

void DisplayFields::set(Field field, const QString& text) {
    QString& value = values_[index(field)];
    if (value == text) return;
    // Stored before the signal, so a slot that calls get() reads the new text.
    value = text;
    emit changed(field, text);
}

void DisplayFields::bind(QLabel* label, Field field) {
    label->setText(get(field));
    connect(this, &DisplayFields::changed, label, [label, field](Field f, const QString& t) {
        if (f == field) label->setText(t);
    });
}

void DisplayFields::bind(QLineEdit* entry, Field field) {
    entry->setText(get(field));
    connect(this, &DisplayFields::changed, entry, [entry, field](Field f, const QString& t) {
        // While the user types, the entry already holds the text; setting it again would throw the
        // cursor to the end.
        if (f == field && entry->text() != t) entry->setText(t);
    });
    connect(entry, &QLineEdit::textChanged, this,
            [this, field](const QString& t) { set(field, t); });
}

}  // namespace nivo
