#include "ui/popups.h"

#include <QMessageBox>

namespace nivo {

void MessageBoxPopups::show_popup(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::information(parent, title, message);
}

void MessageBoxPopups::show_warning(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::warning(parent, title, message);
}

}  // namespace nivo
