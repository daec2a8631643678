// Any bytes as a parameters file (taper-sim --params, the window's File >
// Open): either every value it names is taken, or one ParameterFileError
// of one line naming the source, and nothing changed (the heat program
// held before included). On success every parameter lies within its range
// (whole where it counts), a heat program read is one a draw takes, and the
// file written back from the result reads back to the same values and rows
// bit for bit.
// Anything else (a crash, another exception escaping, a broken promise) is
// a finding.
#include "text/ParameterFile.h"
#include "text/ParameterText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using namespace taper;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Bitwise, so that a NaN taken in place of a number shows as a change.
template <class Values>
bool sameBits(const Values& a, const Values& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

template <class Group, class Values>
void checkInRange(const Group& group, const Values& values)
{
    for (std::size_t i = 0; i < group.size; ++i)
        check(valueFault(group.rows[i], values[i]).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const FormValues initialValues = initialFormValues();
    const OpticsValues initialOptics = initialOpticsValues();
    FormValues values = initialValues;
    OpticsValues optics = initialOptics;
    const HotZoneProgram before{{0}, {1}};
    std::optional<HotZoneProgram> program = before;
    try {
        applyParameterFile(text, "fuzz.json", values, optics, {}, &program);
    } catch (const ParameterFileError& e) {
        const std::string message = e.what();
        check(message.rfind("fuzz.json", 0) == 0);
        check(message.find('\n') == std::string::npos);
        check(sameBits(values, initialValues) && sameBits(optics, initialOptics));
        check(program && program->x_um == before.x_um && program->hot_zone_um == before.hot_zone_um);
        return 0;
    }
    checkInRange(formParameters, values);
    checkInRange(opticsParameters, optics);
    if (program)
        check(hotZoneProgramProblem(*program).empty());

    // Written back and read over other values: the same values again.
    FormValues again = initialValues;
    OpticsValues opticsAgain = initialOptics;
    std::optional<HotZoneProgram> programAgain;
    applyParameterFile(parameterFileText(values, optics, program ? &*program : nullptr), "again.json", again,
                       opticsAgain, {}, &programAgain);
    check(again == values && opticsAgain == optics);  // == : -0 is written as 0
    check(program.has_value() == programAgain.has_value());
    if (program)
        check(programAgain->x_um == program->x_um && programAgain->hot_zone_um == program->hot_zone_um);
    return 0;
}
