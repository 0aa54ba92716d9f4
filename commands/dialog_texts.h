#pragma once
// The texts of the command dialog for each of the two command writers. Plain data.
#include <QString>

namespace nivo {

struct DialogTexts {
    QString runningTitle;  // window title while the command runs
    QString caption;       // above the command name
    bool wrapName;         // the command name wraps at kNameWrapPx
};

inline const DialogTexts kCommandWriterTexts{QStringLiteral("Sending Command"),
                                             QStringLiteral("Please wait while sending Modbus "
                                                            "command:"),
                                             false};
inline const DialogTexts kManualNormTexts{QStringLiteral("Writing Normalisation Value"),
                                          QStringLiteral("Sending normalisation command:"), true};

}  // namespace nivo
