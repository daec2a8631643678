#pragma once

namespace taper {

// Exit statuses of taper-sim, as the manual lists them.
inline constexpr int exit_ok = 0;
inline constexpr int exit_output_failed = 1;  // an output file or stdout could not be written
inline constexpr int exit_usage = 2;          // refused before anything ran
inline constexpr int exit_unreachable = 3;    // --target-waist has no x0 in range
inline constexpr int exit_not_converged = 4;  // --fit/--design stopped early; best point printed
inline constexpr int exit_failed = 5;         // a computation failed (no finite draw, optics unsolvable)

}  // namespace taper
