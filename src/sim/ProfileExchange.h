#pragma once

#include "sim/HeatProgram.h"
#include "sim/ProfileFigures.h"
#include "sim/Segment.h"
#include "sim/SimulationParameters.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace taper {

class TaperSimulation;

// One published state of a draw: the parameters it runs with, the
// half-profile, its figures and the peak temperature of the same pass.
// Everything a reader shows or computes from comes from one snapshot, so
// the figures always belong to the profile and the r0 they were taken for.
struct ProfileSnapshot {
    SimulationParameters parameters;  // of the run, in simulation units
    HeatProgram heat;                 // of the run: a shared table or the polynomial
    std::vector<Segment> fiber;       // outer end first, heat-zone centre last
    ProfileFigures figures;           // of fiber for parameters.r0
    double peak_temp = 0;             // K, highest temperature of the latest pass
    int run_no = 0;                   // the request the run was started for
    std::uint64_t serial = 0;         // 1 for the first publication, then counting
    bool complete = false;            // the final profile of a completed draw

    // Records sim's current state: its parameters and heat, its first
    // params.segments segments, their figures and peak_temp. Allocates
    // nothing when fiber's capacity already holds the segments.
    void record(const TaperSimulation& sim, int run, bool drawComplete);

    // Works out figures from fiber and parameters.r0. Without segments they
    // are unknown (NaN), which the result labels show as "N/A".
    void updateFigures();
};

using SnapshotPtr = std::shared_ptr<const ProfileSnapshot>;

// Hands snapshots from one writer thread to any number of readers on any
// threads. A reader gets a shared, immutable snapshot: it may keep it, pass
// it to another thread, and drop it whenever it likes, also after the
// exchange is gone. The writer never rewrites a snapshot anyone holds: it
// fills a spare buffer, which goes back to the spares when the last holder
// lets go. The lock is held only to move a pointer, never while a profile
// is copied, so neither side waits for the other's work.
class ProfileExchange {
public:
    // Buffers made up front, each with room for capacity segments.
    static constexpr int initialBuffers = 4;

    explicit ProfileExchange(std::uint32_t capacity);
    ~ProfileExchange();
    ProfileExchange(const ProfileExchange&) = delete;
    ProfileExchange& operator=(const ProfileExchange&) = delete;

    std::uint32_t capacity() const { return cap; }

    // Writer: a buffer no reader holds, to fill and then publish(). When
    // readers hold every buffer, null, or a new buffer if grow is true (for
    // a publication that must not be skipped). The same buffer until
    // publish().
    ProfileSnapshot* writeBuffer(bool grow);
    // Makes the buffer from writeBuffer() the latest snapshot, numbering it.
    void publish();

    // Any thread: the newest published snapshot, null before the first.
    SnapshotPtr latest() const;

private:
    struct Spares;  // shared with the snapshots in use, which return to it

    std::uint32_t cap;
    std::shared_ptr<Spares> spares;
    std::unique_ptr<ProfileSnapshot> filling;  // the writer's, unpublished
    std::uint64_t published = 0;               // the writer's count
    mutable std::mutex latestLock;
    SnapshotPtr newest;  // guarded by latestLock
};

}  // namespace taper
