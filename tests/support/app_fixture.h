#pragma once
// Building blocks for tests of the program's windows: a recording popup sink, a clock tests can
// move on, and a whole application wired to them.
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/clock.h"
#include "core/link/link_settings.h"
#include "modbus/client.h"
#include "ui/popups.h"

namespace nivo::test {

struct PopupRecord {
    QString kind;  // "info" or "warning"
    QString title;
    QString message;
};

class RecordingPopups final : public Popups {
public:
    void showPopup(QWidget*, const QString& title, const QString& message) override {
        boxes.push_back({QStringLiteral("info"), title, message});
    }
    void showWarning(QWidget*, const QString& title, const QString& message) override {
        boxes.push_back({QStringLiteral("warning"), title, message});
    }
    std::vector<PopupRecord> boxes;  // GUI thread only
};

// Real steady time (unless frozen) plus an offset the test moves on, so a worker that waits an hour
// or 90 seconds can be made to see that time pass at once. Thread-safe.
class ManualClock final : public Clock {
public:
    [[nodiscard]] Seconds now() const override {
        const Seconds base = frozen_.load() ? Seconds(frozenAt_.load()) : SteadyClock().now();
        const Seconds t = base + Seconds(offset_.load());
        lastRead_.store(t.count());
        reads_.fetch_add(1);
        return t;
    }
    // How often now() was called: the polling chain reads the clock once a tick, so a test can
    // wait for ticks to have run by a count rather than by a sleep.
    [[nodiscard]] uint64_t reads() const { return reads_.load(); }
    // What the latest now() returned: the time the code under test itself went by, not the
    // moment a test's listener happens to run a little later.
    [[nodiscard]] Seconds lastRead() const { return Seconds(lastRead_.load()); }
    void sleepFor(Seconds d) const override { SteadyClock().sleepFor(d); }
    void advance(Seconds d) { offset_.fetch_add(d.count()); }
    // From now on only advance() moves the clock: a check that nothing happens before a time
    // then holds however slowly the test runs.
    void freeze() {
        frozenAt_.store(SteadyClock().now().count());
        frozen_.store(true);
    }

private:
    std::atomic<double> offset_{0.0};
    std::atomic<double> frozenAt_{0.0};
    std::atomic<bool> frozen_{false};
    mutable std::atomic<double> lastRead_{0.0};
    mutable std::atomic<uint64_t> reads_{0};
};

struct TestAppOptions {
    Tunables tunables;
    PortLister portLister = [] { return QList<PortInfo>{}; };
    // What the tool windows' save dialogs answer: by default a cancel, so no test ever waits
    // on a real dialog.
    SaveChooser saveDialog = [](QWidget*, const QString&, const QString&, const QString&) {
        return QString();
    };
};

class TestApp {
public:
    explicit TestApp(TestAppOptions options = {});
    ~TestApp();

    Application& app() { return *app_; }
    AppContext& ctx() { return app_->context(); }
    RecordingPopups& popups() { return *popups_; }
    ManualClock& clock() { return *clock_; }

    // Everything in the log box.
    [[nodiscard]] QString logText() const;
    [[nodiscard]] QStringList logLines() const;

    // Opens a TCP link to 127.0.0.1:`port` the way a successful connection does (without the
    // dialog) and puts the window into its connected state. Returns false if it didn't open.
    bool connectTcp(uint16_t port, const std::string& slaveId = "42", double timeoutS = 1.0);
    // The same over a serial device (a pty in tests); `settleWindow` replaces the link's where a
    // test needs a late reply well inside it.
    bool connectSerial(const std::string& device, const std::string& slaveId = "42",
                       int baud = 19200, double timeoutS = 0.3,
                       std::optional<Seconds> settleWindow = std::nullopt);

private:
    static constexpr const char* kTestSerialFrame = "8-E-1";  // the simulator's default frame
    bool attach(std::shared_ptr<modbus::ModbusClient> client, const std::string& slaveId,
                ClientSettings settings);

    RecordingPopups* popups_;
    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<Application> app_;
};

}  // namespace nivo::test
