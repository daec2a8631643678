#pragma once

#include "cli/CliRequest.h"
#include "sim/SimulationParameters.h"
#include "sim/SimulationRun.h"

#include <span>
#include <string>

namespace taper {

// A column a feature adds to every row of a --sweep, after the figures.
// Registered in sweepColumns() (Outputs.cpp).
class SweepColumn {
public:
    virtual ~SweepColumn() = default;
    // The header's name of the column.
    virtual const char* name() const = 0;
    // Whether the request adds it.
    virtual bool asked(const CliRequest& request) const = 0;
    // The cell of the point at values: ",0.62"; ",nan" where it cannot be computed.
    virtual std::string cell(const CliRequest& request, const FormValues& values,
                             const SimulationResult& result) const = 0;
};

// Every column, in the order they follow the figures.
std::span<const SweepColumn* const> sweepColumns();

}  // namespace taper
