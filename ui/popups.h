#pragma once
// Every message box goes through one sink: the program shows modal boxes, tests record them so
// that no test ever blocks on a box.
// Thread: GUI thread only.
#include <QString>

class QWidget;

namespace nivo {

class Popups {
public:
    virtual ~Popups() = default;
    // Modal information box; returns once the user closed it.
    virtual void showPopup(QWidget* parent, const QString& title, const QString& message) = 0;
    // Modal warning box.
    virtual void showWarning(QWidget* parent, const QString& title, const QString& message) = 0;
};

class MessageBoxPopups final : public Popups {
public:
    void showPopup(QWidget* parent, const QString& title, const QString& message) override;
    void showWarning(QWidget* parent, const QString& title, const QString& message) override;
};

}  // namespace nivo
