// The sweep's pool of threads: the rows come in point order and equal a
// serial run, whatever the number of threads and the order points finish.
#include "cli/Sweep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace taper;

namespace {

std::vector<std::string> sweepRows(const SweepPlan& plan, int jobs, std::size_t& lastProgress)
{
    std::vector<std::string> rows;
    SweepOptions options;
    options.jobs = jobs;
    options.writeRow = [&rows](const std::string& row) { rows.push_back(row); };
    options.progress = [&lastProgress](std::size_t done) { lastProgress = done; };
    std::string error;
    EXPECT_TRUE(runSweep(plan, options, error)) << error;
    return rows;
}

TEST(SweepPoolTest, ParallelRowsEqualSerialRows)
{
    SweepPlan plan;
    plan.base = initialFormValues();
    plan.base[parameterAt("segments")] = 100;
    plan.base[parameterAt("steps")] = 100;
    // Points of very different cost finish out of order: segment counts
    // from 100 to 2000 and short and long extrusions.
    plan.axes = {{parameterAt("segments"), {2000, 100, 1000}}, {parameterAt("x0"), {30, 1, 12, 5}}};
    std::size_t serialProgress = 0, parallelProgress = 0;
    const std::vector<std::string> serial = sweepRows(plan, 1, serialProgress);
    const std::vector<std::string> parallel = sweepRows(plan, 4, parallelProgress);
    ASSERT_EQ(serial.size(), 12u);
    EXPECT_EQ(parallel, serial);
    EXPECT_EQ(serialProgress, 12u);
    EXPECT_EQ(parallelProgress, 12u);
    // Row i is point i: its first cells are its parameters.
    for (std::size_t i = 0; i < serial.size(); ++i) {
        const FormValues v = plan.point(i);
        const std::string lead = std::to_string(static_cast<int>(v[0])) + ",100,63,";
        EXPECT_EQ(serial[i].rfind(lead, 0), 0u) << serial[i];
    }
}

TEST(SweepPoolTest, MoreThreadsThanPoints)
{
    SweepPlan plan;
    plan.base = initialFormValues();
    plan.base[parameterAt("segments")] = 100;
    plan.base[parameterAt("steps")] = 100;
    plan.axes = {{parameterAt("L1"), {0, 0.5}}};
    std::size_t progress = 0;
    EXPECT_EQ(sweepRows(plan, 16, progress).size(), 2u);
}

}  // namespace
