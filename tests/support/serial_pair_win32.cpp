#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "modbus/transport/serial_line.h"
#include "tests/support/serial_pair.h"

namespace nivo::test {
namespace {

// Each pair by its variable and the mutex that keeps it one test's.
struct PairPlace {
    const char* variable;
    const wchar_t* mutex;
};
constexpr PairPlace kFirstPair{"NIVO_TEST_COM_PAIR", L"Local\\nivo-test-com-pair"};
constexpr PairPlace kSecondPair{"NIVO_TEST_COM_PAIR_2", L"Local\\nivo-test-com-pair-2"};

const PairPlace& placeOf(Pair pair) {
    return pair == Pair::Second ? kSecondPair : kFirstPair;
}

// The station's end runs at the line's default; a pty pair or com0com carries any rate.
constexpr unsigned kStationBaud = 19200;

struct PairNames {
    std::string client;
    std::string station;
};

std::optional<PairNames> pairNames(const PairPlace& place) {
    const char* value = std::getenv(place.variable);
    const std::string text = value != nullptr ? value : "";
    const size_t comma = text.find(',');
    if (comma == std::string::npos) {
        std::fprintf(stderr, "%s names no pair of COM ports (\"COM5,COM6\"): no serial test here\n",
                     place.variable);
        return std::nullopt;
    }
    return PairNames{text.substr(0, comma), text.substr(comma + 1)};
}

// The pair's mutex, taken; released and closed when the last copy of the hold goes.
PairHold takePair(const PairPlace& place) {
    const HANDLE m = ::CreateMutexW(nullptr, FALSE, place.mutex);
    if (m == nullptr) return nullptr;
    const DWORD r = ::WaitForSingleObject(m, INFINITE);
    // Abandoned: a test process that held it ended; the pair is ours now.
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) {
        ::CloseHandle(m);
        return nullptr;
    }
    return PairHold(m, [](void* h) {
        ::ReleaseMutex(h);
        ::CloseHandle(h);
    });
}

// Bytes an earlier test left on the line must not reach this one: both ends are emptied.
void emptyLine(const std::string& port) {
    const std::wstring device = L"\\\\.\\" + std::wstring(port.begin(), port.end());
    const HANDLE h = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    (void)::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    ::CloseHandle(h);
}

}  // namespace

std::optional<SerialPair> openSerialPair(std::shared_ptr<const modbus::WakeSignal> stop) {
    const std::optional<PairNames> names = pairNames(kFirstPair);
    if (!names) return std::nullopt;
    PairHold hold = takePair(kFirstPair);
    if (!hold) return std::nullopt;
    emptyLine(names->client);
    emptyLine(names->station);
    auto station = std::make_unique<modbus::SerialLine>(names->station, kStationBaud,
                                                        modbus::Parity::None, std::move(stop));
    // Whoever held the pair before closed both ends before letting it go: a port in use now is
    // a fault (a holder that let go too early, or a program outside the tests), not a wait.
    if (const std::optional<modbus::Error> failed = station->open(modbus::Clock::now())) {
        std::fprintf(stderr, "%s\n", failed->message.c_str());
        return std::nullopt;
    }
    return SerialPair{std::move(hold), std::move(station), names->client};
}

std::string serveOverSerial(sim::Station& station, PairHold& hold,
                            std::optional<int> /*baud: the pair carries any*/, Pair pair) {
    hold.reset();
    const PairPlace& place = placeOf(pair);
    const std::optional<PairNames> names = pairNames(place);
    if (!names) return {};
    PairHold taken = takePair(place);
    if (!taken) return {};
    emptyLine(names->client);
    emptyLine(names->station);
    std::string why;
    if (!station.openRtu(names->station, {}, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return {};
    }
    hold = std::move(taken);
    return names->client;
}

}  // namespace nivo::test
