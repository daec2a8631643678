#include "sim/ProfileExchange.h"

namespace taper {

ProfileExchange::ProfileExchange(std::uint32_t capacity) : cap(capacity)
{
    for (auto& b : buffers)
        b.fiber = std::make_unique<Segment[]>(capacity);  // zeroed
}

void ProfileExchange::publish(std::uint32_t segments, double peakTemp)
{
    ProfileSnapshot& b = buffers[back];
    b.segments = segments;
    b.peak_temp = peakTemp;
    b.serial = ++published;
    // Release makes the filled buffer visible to the reader's acquire.
    back = middle.exchange(back | freshBit, std::memory_order_acq_rel) & indexMask;
}

const ProfileSnapshot& ProfileExchange::latest()
{
    if (middle.load(std::memory_order_relaxed) & freshBit)
        front = middle.exchange(front, std::memory_order_acq_rel) & indexMask;
    return buffers[front];
}

} // namespace taper
