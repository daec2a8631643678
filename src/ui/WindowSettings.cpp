/*
 * Keeps the fiber's optics and the mode model in the program's settings as text, opening the
 * settings anew on each call. Optics values go under "optics/" plus the parameter's name. Reading
 * starts from the initial values and replaces just those whose stored text parses and passes
 * valueFault, so one bad entry does not cost the others.
 */
#include "ui/WindowSettings.h"

#include "optics/OpticsWords.h"
#include "text/ParameterText.h"

namespace taper {

namespace {

QString opticsKey(const ParameterInfo& p)
{
    // Takes the name by its length, so no terminating null is relied on.
    return QStringLiteral("optics/") + QString::fromLatin1(p.name.data(), qsizetype(p.name.size()));
}

}  // namespace

OpticsValues storedOptics()
{
    const QSettings settings = windowSettings();
    OpticsValues v = initialOpticsValues();
    for (std::size_t i = 0; i < opticsParameters.size; ++i) {
        const ParameterInfo& p = opticsParameters.rows[i];
        // Stored as text in the one number format; a value someone edited
        // into something else, or out of range, gives way to the default.
        const auto stored = parseFinite(settings.value(opticsKey(p)).toString().toStdString());
        if (stored && valueFault(p, *stored).empty())
            v[i] = *stored;
    }
    return v;
}

void storeOptics(const OpticsValues& values)
{
    QSettings settings = windowSettings();
    for (std::size_t i = 0; i < opticsParameters.size; ++i)
        settings.setValue(opticsKey(opticsParameters.rows[i]),
                          QString::fromStdString(shortestNumber(values[i])));
}

namespace {

const QString modelKey = QStringLiteral("optics/model");

}  // namespace

ModeModel modeModelNamed(const QString& word)
{
    // An unknown word yields an empty optional, which value_or turns into vector.
    return choiceNamed(modeModelWords, word.toStdString()).value_or(ModeModel::vector);
}

ModeModel storedModeModel()
{
    return modeModelNamed(windowSettings().value(modelKey).toString());
}

void storeModeModel(ModeModel model)
{
    windowSettings().setValue(modelKey, QLatin1String(wordOf(modeModelWords, model)));
}

}  // namespace taper
