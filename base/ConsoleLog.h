#pragma once
// What standard output shows of the program's log lines. Always: the warnings, the errors, the
// states entered and left, the sound driver's steps, the online client's debug output and the
// exit line.
//
// The game's own log: its debug lines (appDebugLog, sys::print), the line the engine's file
// system prints for every file it opens, the engine's lines printed without a level
// (os::Printer::print: the archive look-ups among them) and the engine logger's information
// lines (the version, the driver, the GL extension list). In the game that log is always on, with
// no level or switch; the game program says so at its start (showGameLogAlways). Any other
// program (a tool, a test, a fuzz target, a benchmark) keeps a quiet default: there those lines
// are debug lines, shown only with TARN_LOG=debug, so that a tool's real error is not lost among
// hundreds of them. Every print path of these lines asks here, so one switch serves them all.

namespace tarn {
namespace console {

// True when debug lines are shown: TARN_LOG=debug, read at the first call, unless
// showDebugLines has decided it. Safe from any thread.
bool debugLinesShown();

// Decides it for the rest of the process, whatever TARN_LOG says (tests, and tools with an
// option of their own).
void showDebugLines(bool shown);

// The game program's first call, with true: from here on the game's own log prints whatever
// TARN_LOG says. False puts the quiet default back (tests).
void showGameLogAlways(bool always);

// True when the game's own log lines print: always in the game, as debug lines elsewhere.
// Safe from any thread.
bool gameLogShown();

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
