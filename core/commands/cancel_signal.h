#pragma once
// The cancel signal of one command run: set by "Cancel" (or by closing the dialog) and by the
// done-check. The worker waits on it between attempts, so a cancel wakes it at once.
// Thread: any.
#include "core/commands/latch.h"

namespace nivo {

class CancelSignal final : public Latch {};

}  // namespace nivo
