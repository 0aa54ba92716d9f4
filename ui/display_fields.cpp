#include "ui/display_fields.h"

#include <QLabel>
#include <QLineEdit>

namespace nivo {

QString fieldName(Field field) {
    switch (field) {
        case Field::gC:
            return QStringLiteral("gC");
        case Field::gD:
            return QStringLiteral("gD");
        case Field::iC:
            return QStringLiteral("iC");
        case Field::iD:
            return QStringLiteral("iD");
        case Field::tC:
            return QStringLiteral("tC");
        case Field::tD:
            return QStringLiteral("tD");
        case Field::tE:
            return QStringLiteral("tE");
        case Field::SL:
            return QStringLiteral("SL");
        case Field::SR:
            return QStringLiteral("SR");
        case Field::LTO:
            return QStringLiteral("LTO");
        case Field::normC:
            return QStringLiteral("normC");
        case Field::normD:
            return QStringLiteral("normD");
        case Field::tries:
            return QStringLiteral("tries");
        case Field::failures:
            return QStringLiteral("failures");
        case Field::success:
            return QStringLiteral("success");
        case Field::slaveAddr:
            return QStringLiteral("slaveAddr");
        case Field::normResult:
            return QStringLiteral("normResult");
        case Field::normCUpdate:
            return QStringLiteral("normCUpdate");
        case Field::normDUpdate:
            return QStringLiteral("normDUpdate");
    }
    return QString();
}

std::optional<Field> fieldNamed(QStringView name) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const auto field = static_cast<Field>(i);
        if (fieldName(field) == name) return field;
    }
    return std::nullopt;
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
        if (f == field && entry->text() != t) entry->setText(t);
    });
    connect(entry, &QLineEdit::textChanged, this,
            [this, field](const QString& t) { set(field, t); });
}

}  // namespace nivo
