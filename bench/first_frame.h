#pragma once
// Shared by the start-up benchmark's two probes: once the first paint of `window` has been
// handled, print the peak RSS and leave the event loop. The driver times the process from its
// start to that line.
#include <sys/resource.h>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

class FirstFrameProbe : public QObject {
public:
    explicit FirstFrameProbe(QWidget* window) : window_(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (!seen_ && e->type() == QEvent::Paint && obj->isWidgetType() &&
            static_cast<QWidget*>(obj)->window() == window_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                rusage ru{};
                getrusage(RUSAGE_SELF, &ru);
                std::printf("frame %ld\n", ru.ru_maxrss);  // KiB
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget* window_;
    bool seen_ = false;
};
