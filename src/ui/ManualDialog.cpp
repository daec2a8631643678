#include "ui/ManualDialog.h"

#include "text/Version.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace taper {

namespace {

// The README's sections a user reads; those for developers (install,
// speed, layout, the code's tables) are left out.
bool forUsers(const QString& heading)
{
    static const QStringList sections{
        QStringLiteral("Two commands"), QStringLiteral("The desktop program"), QStringLiteral("taper-sim"),
        QStringLiteral("Scripting"),    QStringLiteral("Calibration"),         QStringLiteral("Design"),
        QStringLiteral("Optics"),       QStringLiteral("Transmission"),        QStringLiteral("Python")};
    return sections.contains(heading);
}

}  // namespace

QString manualMarkdown()
{
    QFile readme(QStringLiteral(":/manual/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return QStringLiteral("The manual is missing from this build.");
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    QStringList out;
    bool keep = true;  // the title and introduction
    bool code = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("```")))
            code = !code;
        if (!code && line.startsWith(QLatin1String("## ")))
            keep = forUsers(line.mid(3).trimmed());
        if (!keep)
            continue;
        // A picture is named where it stands: its file lives beside the
        // README, not in the program.
        static const QRegularExpression picture(QStringLiteral("!\\[([^\\]]*)\\]\\([^)]*\\)"));
        out << (code ? line : QString(line).replace(picture, QStringLiteral("*(picture: \\1)*")));
        if (out.size() == 1)  // under the title
            out << QString() << QStringLiteral("Version %1").arg(QString::fromLatin1(programVersion().data(), qsizetype(programVersion().size())));
    }
    return out.join(QLatin1Char('\n'));
}

ManualDialog::ManualDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("manualDialog"));
    setWindowTitle(tr("Taper calculator manual"));
    auto* layout = new QVBoxLayout(this);
    browser = new QTextBrowser(this);
    browser->setOpenExternalLinks(true);
    browser->setMarkdown(manualMarkdown());
    layout->addWidget(browser, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(760, 640);
}

}  // namespace taper
