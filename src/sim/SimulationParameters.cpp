#include "sim/SimulationParameters.h"

namespace taper {

FormValues initialFormValues()
{
    return formParameters.initialValues();
}

OpticsValues initialOpticsValues()
{
    return opticsParameters.initialValues();
}

SimulationParameters toSimulation(const FormValues& v)
{
    return formParameters.toBlock(v);
}

FiberOptics toOptics(const OpticsValues& v)
{
    return opticsParameters.toBlock(v);
}

FiberOptics initialOptics()
{
    return toOptics(initialOpticsValues());
}

}  // namespace taper
