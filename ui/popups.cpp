/*
 * Shows both kinds of message with QMessageBox's static calls, which run an event loop until the
 * box is closed.
 */
#include "ui/popups.h"

#include <QMessageBox>

namespace nivo {

void MessageBoxPopups::showPopup(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::information(parent, title, message);
}

void MessageBoxPopups::showWarning(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::warning(parent, title, message);
}

}  // namespace nivo
