#pragma once
// Manual normalization: checks the typed value, then writes it behind the
// command dialog.
// Thread: GUI thread only.
#include <QString>
#include <cstdint>

namespace nivo {

struct AppContext;
class CommandDialog;
enum class Field;

// `targetRegister` 6 with field normCUpdate or 7 with normDUpdate. Returns the open dialog,
// or nullptr after an input warning (nothing sent).
CommandDialog* writeNormManual(AppContext& ctx, uint16_t targetRegister, Field field);

}  // namespace nivo
