#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace taper {

// One line of progress on a terminal, redrawn in place: a bar, the count done
// of the total, the time elapsed and an estimate of the time left. Draws
// only while its stream is a terminal, so scripts and pipes see nothing.
// Not thread-safe: update it from one thread.
class ProgressBar {
public:
    // total 0: not known (no bar, no estimate). unit names what is counted
    // ("passes", "points", "runs").
    ProgressBar(std::FILE* stream, std::uint64_t total, std::string unit);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool active() const { return stream != nullptr; }

    // Redraws at most ten times a second, and always when done reaches total.
    void update(std::uint64_t done);
    // Draws the last state and ends the line. Called by the destructor too.
    void finish();

    // The line for done of total after elapsedS seconds, at most width
    // characters (no carriage return, no newline).
    static std::string line(std::uint64_t done, std::uint64_t total, const std::string& unit,
                            double elapsedS, int width);

private:
    void draw();

    std::FILE* stream;  // null when not a terminal
    std::uint64_t total;
    std::string unit;
    std::uint64_t done = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
};

// "0:07", "12:34", "1:02:03"; "?" for a time that is negative, not finite or
// beyond a thousand hours.
std::string durationText(double seconds);

} // namespace taper
