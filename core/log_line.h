#pragma once
// One line to the output log, handed to code that must not know where the log lives.
#include <QString>
#include <functional>

namespace nivo {

using LogLine = std::function<void(const QString&)>;

}  // namespace nivo
