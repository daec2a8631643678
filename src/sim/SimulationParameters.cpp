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

OpticsParameters toOptics(const OpticsValues& v)
{
    return opticsParameters.toBlock(v);
}

} // namespace taper
