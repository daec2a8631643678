// The helpers every topic of the binding shares (Binding.h, Interruptible.h).

#include "binding/Binding.h"
#include "binding/Interruptible.h"

#include "fit/FitLimits.h"
#include "optics/OpticsWords.h"
#include "text/NumberText.h"
#include "text/ParameterText.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace taper::binding {

// Turns Python arguments into checked C++ values and C++ results back into Python objects, with a
// TypeError for the wrong kind of value and a ValueError for one outside its limits. A parameter
// dict enters through readKeywords, which finds each key in the groups asked for and hands its
// number to checkedValue, which leaves the range to valueProblem. SignalWatch serves long calls
// that run without the GIL: poll records a signal's exception and sets stop, and
// raiseIfInterrupted throws it afterwards.
std::string keywordOf(std::string_view name)
{
    std::string keyword(name);
    std::replace(keyword.begin(), keyword.end(), '-', '_');
    return keyword;
}

std::string typeName(py::handle value)
{
    return py::str(py::type::handle_of(value).attr("__name__"));
}

namespace {

// The index found in the table also indexes the group's values, so rows[i] and k.form[i] belong to
// the same parameter.
template <class Group>
int keywordIndex(const Group& group, const std::string& keyword)
{
    for (std::size_t i = 0; i < group.size; ++i)
        if (keywordOf(group.rows[i].name) == keyword)
            return static_cast<int>(i);
    return -1;
}

// "'key' is not a parameter; parameters: ..." naming the groups accepted.
[[noreturn]] void notAParameter(const std::string& keyword, bool form, bool optics)
{
    std::string names;
    auto list = [&names](const auto& group) {
        for (const auto& row : group.rows)
            names += (names.empty() ? "" : ", ") + keywordOf(row.name);
    };
    if (form)
        list(formParameters);
    if (optics)
        list(opticsParameters);
    throw py::type_error("'" + keyword + "' is not a parameter; parameters: " + names);
}

}  // namespace

double checkedValue(const ParameterInfo& p, py::handle value)
{
    const std::string name = keywordOf(p.name);
    // Python's bool is a subclass of int and passes PyNumber_Check, so without its own test True
    // would be read as 1.0.
    if (PyBool_Check(value.ptr()) || !PyNumber_Check(value.ptr()))
        throw py::type_error(name + ": expected a number, not " + typeName(value));
    const double v = PyFloat_AsDouble(value.ptr());
    // PyFloat_AsDouble returns -1.0 on failure too, so only a pending error tells that from a
    // genuine -1.
    if (v == -1.0 && PyErr_Occurred()) {
        // An integer too large for a double is out of any range.
        PyErr_Clear();
        std::string text = py::str(value);
        // 10**400 has 401 digits; the message shows the first 20 and "...".
        if (text.size() > 24)
            text = text.substr(0, 20) + "...";
        throw py::value_error(name + ": " + text + " is out of range; allowed: " + allowedText(p));
    }
    if (const std::string problem = valueProblem(p, v); !problem.empty())
        throw py::value_error(name + ": " + problem);
    return v;
}

std::string valueProblem(const ParameterInfo& p, double v)
{
    // taper-sim never sees a NaN (its parser takes finite numbers only).
    const std::string_view why = std::isnan(v) ? "is not a number" : valueFault(p, v);
    if (why.empty())
        return {};
    return shortestNumber(v) + " " + std::string(why) + "; allowed: " + allowedText(p);
}

Keywords readKeywords(const py::dict& params, bool form, bool optics)
{
    Keywords k;
    for (const auto& [key, value] : params) {
        const std::string keyword = py::str(key);
        // An index of -1 means either no match or a group not asked for, so an optics keyword
        // given to formValues ends in notAParameter.
        if (const int i = form ? keywordIndex(formParameters, keyword) : -1; i >= 0)
            k.form[i] = checkedValue(formParameters.rows[i], value);
        else if (const int j = optics ? keywordIndex(opticsParameters, keyword) : -1; j >= 0)
            k.optics[j] = checkedValue(opticsParameters.rows[j], value);
        else
            notAParameter(keyword, form, optics);
    }
    return k;
}

FormValues formValues(const py::dict& params)
{
    return readKeywords(params, true, false).form;
}

py::object parameterValue(const ParameterInfo& p, double v)
{
    // Whole-number parameters are checked whole and within 32 bits.
    if (p.integer)
        return py::int_(static_cast<long long>(v));
    return py::float_(v);
}

py::dict parameterDict(const FormValues& values)
{
    py::dict d;
    // The keys are the table's own names, not passed through keywordOf, so a '-' in a name stays.
    for (int i = 0; i < parameterCount; ++i)
        d[py::str(std::string(parameterTable[i].name))] = parameterValue(parameterTable[i], values[i]);
    return d;
}

TaperSimulation::Engine engineNamed(const std::string& name)
{
    if (const std::optional<TaperSimulation::Engine> e = choiceNamed(engineWords, name))
        return *e;
    throw py::value_error("engine: '" + name + "' is not an engine; allowed: " + allowedWords(engineWords));
}

ModeModel modelNamed(const std::string& name)
{
    if (const std::optional<ModeModel> m = choiceNamed(modeModelWords, name))
        return *m;
    throw py::value_error("model: '" + name + "' is not a mode model; allowed: " + allowedWords(modeModelWords));
}

int checkedCount(const char* name, py::handle value, int most, int least)
{
    // NumPy's integers are indices too; its bool still is one (deprecated).
    const bool integer = PyLong_Check(value.ptr())
                         || (PyIndex_Check(value.ptr()) && !PyFloat_Check(value.ptr())
                             && !py::isinstance(value, py::module_::import("numpy").attr("bool_")));
    if (PyBool_Check(value.ptr()) || !integer)
        throw py::type_error(std::string(name) + ": expected a whole number, not " + typeName(value));
    const std::string text = py::str(value);
    // PyNumber_Index returns a new reference, which steal takes over without counting it again;
    // null means a Python error is pending.
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index)
        throw py::error_already_set();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // On overflow v is -1, which is not the caller's number, so a NaN is judged instead; the
    // message quotes the caller's own text.
    const std::string why = countFault(overflow ? notANumber : double(v), least, most);
    if (!why.empty())
        throw py::value_error(std::string(name) + ": " + text.substr(0, 24) + " " + why);
    return static_cast<int>(v);
}

py::array_t<double> ownedArray(std::vector<double>&& v)
{
    auto heap = std::make_unique<std::vector<double>>(std::move(v));
    // The unique_ptr keeps the vector until the capsule exists, so a throw here leaks nothing.
    // After release the capsule is the sole owner, and as the array's base it keeps the buffer
    // alive as long as the array needs it.
    py::capsule owner(heap.get(), [](void* p) { delete static_cast<std::vector<double>*>(p); });
    auto* data = heap.release();
    return py::array_t<double>(static_cast<py::ssize_t>(data->size()), data->data(), owner);
}

std::vector<double> toVector(const ArrayArgument& a, const char* what)
{
    if (a.ndim() != 1)
        throw py::value_error(std::string(what) + ": expected a 1-D sequence of numbers");
    // ArrayArgument forces C order, so the elements lie contiguously and a pointer range covers
    // them.
    return std::vector<double>(a.data(), a.data() + a.size());
}

SignalWatch::SignalWatch()
    : onMainThread(py::module_::import("threading")
                       .attr("current_thread")()
                       .is(py::module_::import("threading").attr("main_thread")()))
{
}

void SignalWatch::poll()
{
    // Python runs signal handlers on the main thread only, so elsewhere taking the GIL would gain
    // nothing.
    if (!onMainThread || stop.load(std::memory_order_relaxed))
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next)
        return;
    // Set before the GIL is taken, so passes within the next pollInterval cost only a clock read.
    next = now + pollInterval;
    py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() != 0)  // the handler's exception is now pending
        stop.store(true);
}

// Call with the GIL held again, on the thread that polled: error_already_set takes the exception
// poll left pending there.
void SignalWatch::raiseIfInterrupted() const
{
    if (stop.load())
        throw py::error_already_set();
}

}  // namespace taper::binding
