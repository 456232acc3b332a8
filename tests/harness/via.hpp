// What one of a run's ends is: where stdin comes from, or where stdout goes
// and with it what the program is shown on.
#pragma once

#include <ostream>

namespace harness {

// A Windows program runs on a terminal under wine, whose console draws its
// screen there: on Via::terminal it is started by cmd /c and shares that
// console with cmd, as from a shell; on Via::console it is started directly
// and is alone on it, as after a double-click in Explorer.
enum class Via { pipe, file, terminal, console };

// "pipe", "file", "terminal" or "console".
const char *name(Via via);
void PrintTo(Via via, std::ostream *os);

// Whether via is a terminal, as a console is too.
bool on_terminal(Via via);

} // namespace harness
