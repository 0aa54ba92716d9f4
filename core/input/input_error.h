#pragma once
// A rejected user input: the message box to show instead of sending anything. Plain data.
#include <QString>

namespace nivo {

struct InputError {
    QString title;
    QString message;
};

}  // namespace nivo
