// Delayed callbacks on dialogs and their safe teardown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "connection/dialog_teardown.h"

namespace nivo {
namespace {

using std::chrono::milliseconds;

QDialog* modalDialog(QWidget* parent = nullptr) {
    auto* d = new QDialog(parent);
    d->setWindowModality(Qt::ApplicationModal);
    d->show();
    return d;
}

// Waits until a timer due after every callback these tests schedule (at most 10 ms) has fired:
// timers fire in the order they are due, so a cancelled callback that were still going to run
// would have run by then.
void waitPastCallbacksDue() {
    constexpr milliseconds kAfterEveryCallback{30};
    bool fired = false;
    QObject scope;
    QTimer::singleShot(kAfterEveryCallback, &scope, [&fired] { fired = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, 2000));
}

TEST(DialogTeardown, ScheduledCallbackRunsOnceAfterItsDelay) {
    QPointer<QDialog> d = modalDialog();
    int runs = 0;
    scheduleOnDialog(d, milliseconds(20), [&] { ++runs; });
    EXPECT_EQ(pendingDialogCallbacks(d), 1);
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 2000));
    EXPECT_EQ(pendingDialogCallbacks(d), 0);
    safeDestroyDialog(d);
    EXPECT_TRUE(d.isNull());
}

TEST(DialogTeardown, SafeDestroyCancelsCallbacksEndsTheGrabAndDestroysAtOnce) {
    QPointer<QDialog> d = modalDialog();
    ASSERT_EQ(QApplication::activeModalWidget(), d.data());
    bool ran = false;
    scheduleOnDialog(d, milliseconds(0), [&] { ran = true; });
    scheduleOnDialog(d, milliseconds(10), [&] { ran = true; });
    QDialog* raw = d.data();
    safeDestroyDialog(d);
    EXPECT_TRUE(d.isNull()) << "gone when it returns";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(pendingDialogCallbacks(raw), 0);
    waitPastCallbacksDue();
    EXPECT_FALSE(ran);
}

TEST(DialogTeardown, CallbacksOfADialogDestroyedWithItsParentNeverRun) {
    auto* parent = new QWidget;
    QPointer<QDialog> d = modalDialog(parent);
    QDialog* raw = d.data();
    bool ran = false;
    scheduleOnDialog(d, milliseconds(10), [&] { ran = true; });
    delete parent;
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(pendingDialogCallbacks(raw), 0) << "no entry left for a later dialog at that address";
    waitPastCallbacksDue();
    EXPECT_FALSE(ran);
}

TEST(DialogTeardown, DestroyFromItsOwnCallbackAndFromInsideExec) {
    QObject testScope;  // the fallback below must not outlive this test
    QPointer<QDialog> d = modalDialog();
    scheduleOnDialog(d, milliseconds(5), [&d] { safeDestroyDialog(d); });
    QTimer::singleShot(2000, &testScope, [&d] {
        if (d) d->reject();  // only if the callback never came
    });
    const int result = d->exec();  // ends when the callback destroys the dialog
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(d.isNull());

    // A queued call whose context is the dialog may destroy it too.
    QPointer<QDialog> e = modalDialog();
    QMetaObject::invokeMethod(
        e, [&e] { safeDestroyDialog(e); }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.isNull(); }, 2000));
}

}  // namespace
}  // namespace nivo
