#pragma once

// Test hook: a named place in a multi-step write where a test can stop the program as a kill
// would, to prove that the next start finishes or undoes what was cut off. The points a test
// arms are named by the environment variable BOOTH_FAULT_POINT (one name); with it unset a
// point costs one test of a flag read once per process.
namespace FaultPoint {

// Ends the process at once (no clean-up, no flush, exit code kExitCode) when `name` is the
// armed point; does nothing otherwise.
void reach(const char *name);

// The exit code of a process stopped at a fault point.
constexpr int kExitCode = 86;

} // namespace FaultPoint
