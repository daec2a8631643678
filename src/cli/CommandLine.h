#pragma once

#include "SimulationParameters.h"
#include "TaperSimulation.h"

#include <QString>
#include <QStringList>

// What one invocation of taper-sim asks for.
struct CliRequest {
    FormValues values = initialFormValues();  // form units, like the window's spin boxes
    TaperSimulation::Engine engine = TaperSimulation::Engine::fast;
    bool json = false;
};

struct CliParse {
    enum class Status { run, help, error };
    Status status = Status::run;
    CliRequest request;
    QString text;  // the help text, or the one-line error (without the program name)
};

// Parses the arguments (the first is the program name). Every value is
// checked against its parameter's range and kind; nothing is clamped or
// rounded.
CliParse parseCommandLine(const QStringList& arguments);
