#pragma once
// Serial settings for the connection dialog to show when it opens, as a station search found
// them. Plain data.
#include <QString>

namespace nivo {

struct ConnectionPreset {
    QString device;  // picked in the port list when the list offers it
    int baud = 0;
    QString frame;
    int slaveId = 0;
};

}  // namespace nivo
