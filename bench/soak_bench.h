// The soak: long play of every scene of the build list, headless, with resident memory read at
// the start and the end (nothing may grow with play time) and the log lines each scene writes
// (no hook may log every frame).
#pragma once

#include <string>

/// Opens each scene of the build list in turn in one game and runs it for hoursPerScene of game
/// time in frames of 1/60 s (a scene may open the next itself: Boot opens the main menu). One
/// row a scene (lines logged, scene at the end, wall time), then resident memory after a warm-up
/// pass that opens every scene once for 10 s, at the end, and the difference. Returns 1 when
/// memory grew by 1 MB or more, or a scene logged a line a frame.
int runSoak(const std::string& assets, double hoursPerScene);
