#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace taper {

// The user's manual in a window of its own: the README's sections for
// users (the desktop program, taper-sim, calibration, design, optics,
// transmission, Python), compiled into the program, with its version.
class ManualDialog : public QDialog {
    Q_OBJECT

public:
    explicit ManualDialog(QWidget* parent);

    QTextBrowser* browser = nullptr;
};

// The manual's Markdown: the README's title and introduction and its user
// sections, pictures named by their captions (the files live beside the
// README, not in the program), headed by the version.
QString manualMarkdown();

}  // namespace taper
