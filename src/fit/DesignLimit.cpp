#include "fit/DesignLimit.h"

#include "optics/ModeTable.h"

#include <memory>
#include <stdexcept>

namespace taper {

LimitAngle adiabaticDesignLimit(const FiberOptics& fiber, double r0_um, double waistRadius_um,
                                ModeModel model)
{
    const ModeSolver solver(fiber, r0_um, model);
    std::shared_ptr<const ModeTable> table;
    try {
        table = std::make_shared<const ModeTable>(solver, belowWaist * waistRadius_um, r0_um);
    } catch (const std::exception&) {  // a guide too thin to solve below the waist
        table = std::make_shared<const ModeTable>(solver, waistRadius_um, r0_um);
    }
    return [table](double r) { return table->adiabaticLimit(r); };
}

}  // namespace taper
