// Linked into every test executable (tarn_test): the tests read the debug lines the system
// prints (archive look-ups, file opens, the engine's information lines, the game's traces), so
// standard output shows them, as with TARN_LOG=debug, whatever the shell that runs the tests has
// set; programs the tests start (the game, the tools) inherit TARN_LOG=debug. Tests of the quiet
// default switch the lines off for themselves (tarn::console::showDebugLines(false), or
// TARN_LOG unset for a program they start).

#include <cstdlib>

#include "base/ConsoleLog.h"

namespace {

const bool kDebugLinesShown = (setenv("TARN_LOG", "debug", 1), tarn::console::showDebugLines(true), true);

} // namespace
