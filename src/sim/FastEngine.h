#pragma once

#include "sim/PassEngine.h"

#include <cstdint>
#include <memory>

namespace taper {

// Choices of the fast engine. They travel with each engine: TaperSimulation
// takes them at construction, runSimulation through the DrawSpec; nothing here
// is process-wide.
struct FastEngineOptions {
    // Vector instruction set of the kernels. automatic takes the widest that
    // the processor supports; a set the processor lacks falls back to the
    // widest one below it.
    enum class Isa { automatic, sse2, avx2, avx512 };
    Isa isa = Isa::automatic;

    // A helper thread, made once with the engine, takes part of every pass of
    // at least helperMinSegments segments. Switch it off where the caller
    // already keeps every core busy (a sweep running one simulation per
    // core): the helper would then only add switching.
    //
    // Below about 30000 segments the four arrays fit in one core's L2 cache
    // and a pass is shorter than 70 us; the four hand-offs of a pass (a
    // cache line crosses between the cores in about 250 ns here) then cost
    // about what the second core saves (measured with engine_bench's
    // BM_PassHelperFrom rows).
    bool helperThread = true;
    std::uint32_t helperMinSegments = 30000;
};

std::unique_ptr<PassEngine> makeFastEngine(const FastEngineOptions& options);

// The instruction set an engine made with isa would use on this processor.
FastEngineOptions::Isa resolveFastEngineIsa(FastEngineOptions::Isa isa);
const char* fastEngineIsaName(FastEngineOptions::Isa isa);

} // namespace taper
