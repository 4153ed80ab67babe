#pragma once
// What standard output shows of the program's log lines. By default: the warnings, the errors,
// the states entered and left and the exit line. The debug traces (archive look-ups, every
// file open, the GL extension list, the game's debug lines, the engine's information lines)
// show only with TARN_LOG=debug, so that a real error is not lost among hundreds of them.
// Every print path of the program (the engine's logger and printer, the game's debug print,
// the sound engine's prints) asks here, so one switch serves them all; the online client's
// debug output goes to standard output whatever the level.

namespace tarn {
namespace console {

// True when debug lines are shown: TARN_LOG=debug, read at the first call, unless
// showDebugLines has decided it. Safe from any thread.
bool debugLinesShown();

// Decides it for the rest of the process, whatever TARN_LOG says (tests, and tools with an
// option of their own).
void showDebugLines(bool shown);

// Whether TARN_LOG holds a level the program knows: unset or empty, "debug" or "warning"
// (the default). An unknown value shows no debug lines.
bool levelIsKnown();

// For the programs' start (the game and every tool): when TARN_LOG holds a level the program
// does not know, says so on standard error as "<program>: TARN_LOG="…" is not a log level
// (debug or warning)" and returns true; the program then ends with status 2, for an unknown
// value would quietly show less than was asked for.
bool refuseUnknownLevel(const char* program);

} // namespace console
} // namespace tarn
