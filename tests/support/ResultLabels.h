#pragma once

#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"

#include <QLabel>
#include <QStringList>

using namespace taper;

// The four result labels of a window, left to right.
inline QStringList resultLabelTexts(const MainWindow& w)
{
    const MainWindowForm& f = *w.form;
    return {f.result_length->text(), f.result_diameter->text(), f.result_angle->text(),
            f.result_maxtemp->text()};
}
