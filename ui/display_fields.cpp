#include "ui/display_fields.h"

#include <QLabel>
#include <QLineEdit>

namespace nivo {

DisplayFields::DisplayFields(QObject* parent) : QObject(parent) {
    for (const QString* key :
         {&field::gC, &field::gD, &field::iC, &field::iD, &field::tC, &field::tD, &field::tE,
          &field::SL, &field::SR, &field::LTO, &field::normC, &field::normD, &field::normResult,
          &field::normC_update, &field::normD_update}) {
        values_.insert(*key, QString());
    }
    values_.insert(field::slaveAddr, QStringLiteral("42"));
    values_.insert(field::tries, QStringLiteral("0"));
    values_.insert(field::failures, QStringLiteral("0"));
    values_.insert(field::success, QStringLiteral("0"));
}

void DisplayFields::set(const QString& key, const QString& text) {
    auto it = values_.find(key);
    if (it != values_.end() && *it == text) return;
    values_.insert(key, text);
    emit changed(key, text);
}

void DisplayFields::bind(QLabel* label, const QString& key) {
    label->setText(get(key));
    connect(this, &DisplayFields::changed, label, [label, key](const QString& k, const QString& t) {
        if (k == key) label->setText(t);
    });
}

void DisplayFields::bind(QLineEdit* entry, const QString& key) {
    entry->setText(get(key));
    connect(this, &DisplayFields::changed, entry, [entry, key](const QString& k, const QString& t) {
        if (k == key && entry->text() != t) entry->setText(t);
    });
    connect(entry, &QLineEdit::textChanged, this, [this, key](const QString& t) { set(key, t); });
}

}  // namespace nivo
