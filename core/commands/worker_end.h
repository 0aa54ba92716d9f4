#pragma once
// Set by a detached worker when it has returned, so the GUI thread can wait for it with a bound
// instead of joining a thread that might never end.
// Thread: set() on the worker, waitFor()/isSet() on any thread.
#include "core/commands/latch.h"

namespace nivo {

class WorkerEnd final : public Latch {};

}  // namespace nivo
