#pragma once

#include "cli/OptionTable.h"
#include "cli/TransmissionRequest.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QSize>
#include <QString>

namespace taper {

struct CliRequest;

// The transmission options of taper-sim's parser.
class TransmissionCommandLine {
public:
    // A plot file of these options is asked for (--size then applies to it).
    bool plotsGiven(const QCommandLineParser& parser) const;
    // Reads them into request.transmission after every other option, and
    // checks how they combine and that the fiber can be solved. Empty, or
    // the one-line error.
    QString parse(const QCommandLineParser& parser, CliRequest& request) const;
    // Each wavelength of --spectrum can be solved at: a mode solve each, so
    // after every cheaper check. Empty, or the one-line error.
    QString parseWavelengths(const QCommandLineParser& parser, const CliRequest& request) const;

private:
    // The steps of parse, in order; each empty or the one-line error.
    QString parseFiles(const QCommandLineParser& parser, QSize size, TransmissionRequest& t) const;
    QString parseSpectrum(const QCommandLineParser& parser, TransmissionRequest& t) const;
    QString parseCounts(const QCommandLineParser& parser, TransmissionRequest& t) const;

    QCommandLineOption transmission = namedOption("transmission"),
                       coupledModes = namedOption("coupled-modes"),
                       coupledModel = namedOption("coupled-model"),
                       trace = namedOption("transmission-trace"),
                       transmissionOf = namedOption("transmission-of"),
                       tracePoints = namedOption("trace-points"),
                       plotTrace = namedOption("plot-transmission"),
                       plotSpectrogram = namedOption("plot-spectrogram"),
                       spectrum = namedOption("spectrum"), plotSpectrum = namedOption("plot-spectrum"),
                       dispersion = namedOption("dispersion"), beats = namedOption("beats");
};

// The transmission options, and the manual's section on them.
const OptionTable& transmissionOptions();
QString transmissionManual();

}  // namespace taper
