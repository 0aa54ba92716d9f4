/*
 * Turns the baud rates and frame formats of the station's register map into menu texts, in the
 * order the map lists them, and builds the combo box that offers such texts.
 */
#include "ui/widgets/serial_choices.h"

#include <QComboBox>
#include <string_view>

#include "station/register_map.h"

namespace nivo {
namespace {

QString fromView(std::string_view v) {
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

}  // namespace

QStringList baudTexts() {
    QStringList out;
    for (int b : station::baudrates)
        out.push_back(QString::number(b));
    return out;
}

QStringList frameTexts() {
    QStringList out;
    for (std::string_view f : station::frameconfigs)
        out.push_back(fromView(f));
    return out;
}

QString defaultBaudText() {
    return QString::number(station::kDefaultBaud);
}
QString defaultFrameText() {
    return fromView(station::kDefaultFrame);
}

QComboBox* makeOptionMenu(QWidget* parent, const QStringList& choices, const QString& current,
                          int width) {
    auto* m = new QComboBox(parent);
    m->setEditable(false);
    m->addItems(choices);
    // A text that is not among the choices changes nothing on a non-editable box: the first entry,
    // selected by addItems, stays.
    m->setCurrentText(current);
    if (width != 0) m->setFixedWidth(width);
    return m;
}

}  // namespace nivo
