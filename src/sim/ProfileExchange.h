#pragma once

#include "sim/Segment.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace taper {

// A published profile: what the view draws and the tick reports.
struct ProfileSnapshot {
    std::uint32_t segments = 0;        // entries of fiber written by the publisher
    double peak_temp = 0;              // K, of the pass that produced the profile
    std::uint64_t serial = 0;          // 1 for the first publication, then counting
    std::unique_ptr<Segment[]> fiber;  // capacity entries, never moves
};

// Hands profiles from one writer thread to one reader thread without either
// ever waiting: a triple buffer. The writer fills its private back buffer
// and swaps it with the shared middle one; the reader swaps the middle one
// for its front buffer when a newer profile is there. Each buffer has the
// full capacity, so a reader may look at more entries than were published
// (it then sees older or zero values, never memory outside the buffer).
class ProfileExchange {
public:
    explicit ProfileExchange(std::uint32_t capacity);

    std::uint32_t capacity() const { return cap; }

    // Writer: the buffer to fill, then publish() to hand it over.
    Segment* writeBuffer() { return buffers[back].fiber.get(); }
    void publish(std::uint32_t segments, double peakTemp);

    // Reader: the newest complete profile. It stays unchanged until the
    // reader's next call of latest().
    const ProfileSnapshot& latest();

private:
    static constexpr unsigned indexMask = 3;
    static constexpr unsigned freshBit = 4;

    std::uint32_t cap;
    ProfileSnapshot buffers[3];
    std::atomic<unsigned> middle{1};  // index of the shared buffer, plus freshBit
    unsigned back = 2;                // the writer's own
    unsigned front = 0;               // the reader's own
    std::uint64_t published = 0;      // writer's count
};

} // namespace taper
