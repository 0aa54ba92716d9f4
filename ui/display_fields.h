#pragma once
// The nineteen observable text fields (`sv`) that panels show. Widgets bind to a key and follow
// its changes; editable entries write back what the user types.
// Thread: GUI thread only.
#include <QHash>
#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;

namespace nivo {

namespace field {
// measurement values
inline const QString gC = QStringLiteral("gC");
inline const QString gD = QStringLiteral("gD");
inline const QString iC = QStringLiteral("iC");
inline const QString iD = QStringLiteral("iD");
inline const QString tC = QStringLiteral("tC");
inline const QString tD = QStringLiteral("tD");
inline const QString tE = QStringLiteral("tE");
inline const QString SL = QStringLiteral("SL");
inline const QString SR = QStringLiteral("SR");
inline const QString LTO = QStringLiteral("LTO");
inline const QString normC = QStringLiteral("normC");
inline const QString normD = QStringLiteral("normD");
// counters
inline const QString tries = QStringLiteral("tries");
inline const QString failures = QStringLiteral("failures");
inline const QString success = QStringLiteral("success");
// forms
inline const QString slaveAddr = QStringLiteral("slaveAddr");
inline const QString normResult = QStringLiteral("normResult");
inline const QString normC_update = QStringLiteral("normC_update");
inline const QString normD_update = QStringLiteral("normD_update");
}  // namespace field

class DisplayFields : public QObject {
    Q_OBJECT
public:
    explicit DisplayFields(QObject* parent = nullptr);

    [[nodiscard]] QString get(const QString& key) const { return values_.value(key); }
    // Setting a field to the text it already holds emits nothing.
    void set(const QString& key, const QString& text);

    // The label shows the field and follows it.
    void bind(QLabel* label, const QString& key);
    // The entry shows the field and follows it; what the user types goes back into the field.
    void bind(QLineEdit* entry, const QString& key);

signals:
    void changed(const QString& key, const QString& text);

private:
    QHash<QString, QString> values_;
};

}  // namespace nivo
