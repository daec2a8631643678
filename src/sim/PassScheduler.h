#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

namespace taper {

// The chunks of [begin, end) at multiples of size: chunk c covers
// [chunkBegin(c), chunkEnd(c)). Fixed boundaries, so a chunk's result never
// depends on who computed it.
struct ChunkGrid {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size = 1024;

    ChunkGrid() = default;
    ChunkGrid(std::size_t b, std::size_t e, std::size_t s) : begin(b), end(e), size(s) { }

    std::size_t count() const { return begin < end ? (end - 1) / size - begin / size + 1 : 0; }
    std::size_t chunkBegin(std::size_t c) const
    {
        const std::size_t b = (begin / size + c) * size;
        return b > begin ? b : begin;
    }
    std::size_t chunkEnd(std::size_t c) const
    {
        const std::size_t e = (begin / size + c + 1) * size;
        return e < end ? e : end;
    }
};

// Runs the phases of a pass over the segments, on the calling thread alone or
// shared with one helper thread on the second core. The helper is made once
// with the scheduler and joined by its destructor; between phases it spins
// briefly, then sleeps.
//
// A phase is a list of chunks (the chunks of one or two grids, numbered in
// order). Each worker owns one contiguous part of the arrays, the calling
// thread the lower one, and keeps it from phase to phase and pass to pass, so
// that its part stays in its own cache. A worker runs its own chunks, then
// takes the other's from the end next to its own part (work stealing), so
// neither waits for a worker that is slow or not scheduled; where a phase's
// split between the parts lies is moved by what was taken, so that the parts
// come to cost the same.
//
// The scheduler decides only who runs a chunk, never what a chunk computes:
// callers keep per-chunk results and combine them in chunk order, so the bits
// of a pass are the same with or without the helper.
class PassScheduler {
public:
    using ChunkFn = void (*)(void* context, std::size_t chunk);

    // Segments per chunk: a multiple of every vector width, small enough that
    // taking a few of the other core's chunks evens out the two, large enough
    // that claiming one costs little next to computing it.
    static constexpr std::size_t chunkSegments = 1024;
    static constexpr std::size_t maxChunks = 128;  // per grid; larger counts get larger chunks
    static constexpr std::size_t maxGrids = 2;     // per phase
    static constexpr std::size_t maxPhases = 4;    // per pass

    // With helperThread, phases over at least helperMinSegments segments are
    // shared with the helper.
    PassScheduler(bool helperThread, std::uint32_t helperMinSegments);
    ~PassScheduler();
    PassScheduler(const PassScheduler&) = delete;
    PassScheduler& operator=(const PassScheduler&) = delete;

    // The chunk size for a grid of n segments: chunkSegments, doubled until
    // fewer than maxChunks chunks cover them.
    static std::size_t chunkSizeFor(std::size_t n);

    // Runs every chunk of grids, numbered in order across them, calling
    // fn(context, chunk) once for each; returns when all are done. phase (<
    // maxPhases) names the phase for its split; n is the pass's segment count.
    // Without the helper the chunks run in increasing order, or decreasing
    // with descending; with it each worker runs its own in that order.
    void run(std::size_t phase, bool descending, std::initializer_list<ChunkGrid> grids, std::size_t n,
             ChunkFn fn, void* context);

    bool hasHelper() const { return helper != nullptr; }

private:
    class Helper;  // the thread and its queues

    // Chunk i of grid, chunk first + i of the phase, belongs to the helper
    // when it starts in the upper part of the arrays.
    void setOwners(std::size_t phase, const ChunkGrid& grid, std::size_t first, std::size_t n);
    bool helperResting();
    void watchHelper(std::size_t helperRan, std::size_t chunks);

    std::unique_ptr<Helper> helper;
    std::uint32_t helperMinSegments;

    // When the other core is busy with another program, the helper hardly
    // ever gets to run: the caller takes all its chunks, and every hand-off
    // only costs. After a window of phases in which the helper ran under one
    // chunk in twenty, it rests (and sleeps) for a while; then it is tried
    // again.
    static constexpr int watchWindow = 32;   // phases
    static constexpr int restPhases = 1024;  // about 250 passes
    int restLeft = 0;                        // phases the helper sits out
    int watchedPhases = 0;
    std::size_t watchedHelperChunks = 0;
    std::size_t watchedChunks = 0;

    // Where the helper's part starts, as a fraction of the segments, per phase.
    double split[maxPhases] = {0.5, 0.5, 0.5, 0.5};
    unsigned char owners[maxGrids * maxChunks];  // of the phase in progress
};

} // namespace taper
