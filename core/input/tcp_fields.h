#pragma once
// The checks on the typed TCP settings of the connection dialog and the scan.
// Pure functions; any thread.
#include <QString>

namespace nivo {

inline constexpr int kMinServerPort = 1;
inline constexpr int kMaxServerPort = 65535;
// A time-out below a second can't be typed in whole seconds; beyond an hour the dialog would
// hang for longer than anyone waits for a connection.
inline constexpr int kMinTcpTimeoutSeconds = 1;
inline constexpr int kMaxTcpTimeoutSeconds = 3600;

enum class FieldVerdict {
    NotWholeNumber,  // ends the attempt quietly
    OutOfRange,      // fails like a server that can't be reached
    Valid,
};

struct CheckedNumber {
    FieldVerdict verdict = FieldVerdict::NotWholeNumber;
    int value = 0;  // set when Valid
};

[[nodiscard]] CheckedNumber checkServerPort(const QString& text);
[[nodiscard]] CheckedNumber checkTimeoutSeconds(const QString& text);

struct CheckedTcpFields {
    FieldVerdict verdict = FieldVerdict::NotWholeNumber;
    int port = 0;
    int timeoutS = 0;
};

// Both fields together: a text that isn't a whole number in either ends the attempt quietly,
// before any range is looked at.
[[nodiscard]] CheckedTcpFields checkTcpFields(const QString& portText, const QString& timeoutText);

}  // namespace nivo
