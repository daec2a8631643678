#pragma once

#include "sim/SimulationParameters.h"
#include "sim/TaperSimulation.h"

#include <gtest/gtest.h>

#include <string>

using namespace taper;

// The window's initial values in simulation units.
inline SimulationParameters defaults()
{
    return toSimulation(initialFormValues());
}

inline std::string engineName(const testing::TestParamInfo<TaperSimulation::Engine>& info)
{
    return info.param == TaperSimulation::Engine::fast ? "fast" : "reference";
}

#define TAPER_BOTH_ENGINES(suite)                                                                       \
    INSTANTIATE_TEST_SUITE_P(                                                                           \
        Engines, suite,                                                                                 \
        testing::Values(TaperSimulation::Engine::reference, TaperSimulation::Engine::fast), engineName)
