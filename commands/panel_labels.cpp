/*
 * Builds the panels' text labels; each gets its font here and belongs to the Qt parent passed in,
 * so callers don't delete it.
 */
#include "commands/panel_labels.h"

#include <QLabel>

#include "ui/widgets/widgets.h"

namespace nivo {

QLabel* makeCaption(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setFont(fontTitle());
    return label;
}

QLabel* makeFieldLabel(QWidget* parent, const QString& text, int width) {
    auto* label = new QLabel(text, parent);
    label->setFont(helvetica(12));
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}  // namespace nivo
