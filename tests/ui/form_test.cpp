// The main window's form as data: every spin box's class, range, decimals,
// step, initial value and cell; every label's text, tooltip, alignment and
// cell; the window's settings and menus. The expected values are written
// out here, independently of the parameter table the form is built from.
// Then: each spin box's change reaches the simulation's parameter block once,
// converted to simulation units.

#include "sim/SimulationParameters.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/RenderArea.h"
#include "ui/TaperThread.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace taper;

namespace {

struct Cell {
    int row = -1;
    int column = -1;
    int rowSpan = -1;
    int columnSpan = -1;
    bool operator==(const Cell&) const = default;
};

char* toString(const Cell& c)
{
    return QTest::toString(
        QStringLiteral("(%1,%2 span %3x%4)").arg(c.row).arg(c.column).arg(c.rowSpan).arg(c.columnSpan));
}

Cell cellOf(QGridLayout* layout, QObject* widgetOrLayout)
{
    int index = -1;
    if (auto* widget = qobject_cast<QWidget*>(widgetOrLayout))
        index = layout->indexOf(widget);
    else if (auto* inner = qobject_cast<QLayout*>(widgetOrLayout))
        index = layout->indexOf(inner);
    Cell c;
    if (index >= 0)
        layout->getItemPosition(index, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
    return c;
}

QGridLayout* groupLayoutOf(QWidget* w)
{
    return w && w->parentWidget() ? qobject_cast<QGridLayout*>(w->parentWidget()->layout()) : nullptr;
}

constexpr Qt::Alignment unitAlignment = Qt::AlignRight | Qt::AlignVCenter;
const QString polynomialTip = QStringLiteral("L(x)=L0+L1*x+L2*x^2+...");

}  // namespace

class FormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void spinBoxes_data();
    void spinBoxes();
    void labels_data();
    void labels();
    void containers();
    void windowAndMenus();
    void tooltipsOnlyOnPolynomialUnits();
    void tabOrder();
    void valueChangeReachesParameters_data();
    void valueChangeReachesParameters();

private:
    std::unique_ptr<MainWindow> window;
};

void FormTest::initTestCase()
{
    window = std::make_unique<MainWindow>();
}

void FormTest::cleanupTestCase()
{
    window.reset();
}

void FormTest::spinBoxes_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("decimals");  // -1 for integer spin boxes
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("initial");
    QTest::addColumn<bool>("accelerated");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    const QString i = QStringLiteral("QSpinBox");
    const QString d = QStringLiteral("QDoubleSpinBox");
    const QString num = QStringLiteral("gridLayout_4");
    const QString taper = QStringLiteral("gridLayout_7");
    const QString glass = QStringLiteral("gridLayout_8");
    // name                          class min      max     dec  step  initial accel  layout row col
    QTest::newRow("segments") << i << 100.0 << 65000.0 << -1 << 1.0 << 1000.0 << true << num << 1 << 0;
    QTest::newRow("steps") << i << 100.0 << 10000.0 << -1 << 1.0 << 1000.0 << true << num << 1 << 1;
    QTest::newRow("r0") << i << 1.0 << 10000.0 << -1 << 1.0 << 63.0 << false << taper << 0 << 2;
    QTest::newRow("x0") << d << 0.01 << 1000.0 << 2 << 1.0 << 10.0 << false << taper << 1 << 2;
    QTest::newRow("L0") << d << 0.1 << 1000.0 << 2 << 1.0 << 10.0 << false << taper << 2 << 2;
    QTest::newRow("L1") << d << -1000.0 << 1000.0 << 2 << 0.1 << 0.0 << false << taper << 3 << 2;
    QTest::newRow("L2") << d << -1000.0 << 1000.0 << 2 << 0.1 << 0.0 << false << taper << 4 << 2;
    QTest::newRow("L3") << d << -1000.0 << 1000.0 << 2 << 0.1 << 0.0 << false << taper << 5 << 2;
    QTest::newRow("L4") << d << -1000.0 << 1000.0 << 2 << 0.1 << 0.0 << false << taper << 6 << 2;
    QTest::newRow("L5") << d << -1000.0 << 1000.0 << 2 << 0.1 << 0.0 << false << taper << 7 << 2;
    QTest::newRow("laserpower") << d << 0.2 << 1000.0 << 2 << 1.0 << 3.0 << false << taper << 9 << 2;
    QTest::newRow("w0") << i << 11.0 << 10000.0 << -1 << 1.0 << 50.0 << false << taper << 10 << 2;
    QTest::newRow("absorption") << d << 0.001 << 100.0 << 3 << 0.01 << 0.033 << false << glass << 0 << 2;
    QTest::newRow("blackness") << d << 0.01 << 1.05 << 2 << 0.01 << 0.86 << false << glass << 1 << 2;
    QTest::newRow("A") << d << -1000000.0 << 1000000.0 << 4 << 1.0 << -7.766 << false << glass << 2 << 2;
    QTest::newRow("B") << d << -1000000.0 << 1000000.0 << 3 << 1.0 << 27913.0 << false << glass << 3
                       << 2;
    QTest::newRow("T0") << d << -1000000.0 << 1000000.0 << 3 << 1.0 << -271.7 << false << glass << 4
                        << 2;
}

void FormTest::spinBoxes()
{
    QFETCH(QString, className);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, decimals);
    QFETCH(double, step);
    QFETCH(double, initial);
    QFETCH(bool, accelerated);
    QFETCH(QString, layout);
    QFETCH(int, row);
    QFETCH(int, column);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto* box = window->findChild<QAbstractSpinBox*>(name);
    QVERIFY2(box, qPrintable(name));
    QCOMPARE(QString::fromLatin1(box->metaObject()->className()), className);
    if (auto* integer = qobject_cast<QSpinBox*>(box)) {
        QCOMPARE(decimals, -1);
        QCOMPARE(integer->minimum(), int(minimum));
        QCOMPARE(integer->maximum(), int(maximum));
        QCOMPARE(integer->singleStep(), int(step));
        QCOMPARE(integer->value(), int(initial));
    } else {
        auto* floating = qobject_cast<QDoubleSpinBox*>(box);
        QVERIFY(floating);
        QCOMPARE(floating->decimals(), decimals);
        QCOMPARE(floating->minimum(), minimum);
        QCOMPARE(floating->maximum(), maximum);
        QCOMPARE(floating->singleStep(), step);
        QCOMPARE(floating->value(), initial);
    }
    QCOMPARE(box->isAccelerated(), accelerated);
    QCOMPARE(box->correctionMode(), accelerated ? QAbstractSpinBox::CorrectToNearestValue
                                                : QAbstractSpinBox::CorrectToPreviousValue);
    QVERIFY(box->keyboardTracking());
    QVERIFY(box->toolTip().isEmpty());
    QGridLayout* grid = groupLayoutOf(box);
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), layout);
    QCOMPARE(cellOf(grid, box), (Cell{row, column, 1, 1}));
}

void FormTest::labels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unit");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    const QString num = QStringLiteral("gridLayout_4");
    const QString results = QStringLiteral("gridLayout_5");
    const QString taper = QStringLiteral("gridLayout_7");
    const QString glass = QStringLiteral("gridLayout_8");
    auto row = [](const char* name, const char* text, bool unit, const QString& layout, int r, int c) {
        QTest::newRow(name) << QString::fromUtf8(text) << unit << layout << r << c;
    };
    row("label_3", "Number of fiber segments", false, num, 0, 0);
    row("label_4", "Number of draw steps", false, num, 0, 1);
    row("label_5", "Total length:", false, results, 0, 0);
    row("label_6", "Minimum radius:", false, results, 0, 1);
    row("label_7", "Steepest (half) angle:", false, results, 0, 4);
    row("label_33", "Peak temperature [C]", false, results, 0, 5);
    row("result_length", "N/A", false, results, 1, 0);
    row("result_diameter", "N/A", false, results, 1, 1);
    row("result_angle", "N/A", false, results, 1, 4);
    row("result_maxtemp", "N/A", false, results, 1, 5);
    row("label", "Initial fiber radius", false, taper, 0, 0);
    row("label_14", " [um]", true, taper, 0, 1);
    row("label_2", "Total taper extrusion", false, taper, 1, 0);
    row("label_15", "[mm]", true, taper, 1, 1);
    row("label_8", "L0: Initial heated length", false, taper, 2, 0);
    row("label_16", "[mm]", true, taper, 2, 1);
    row("label_9", "L1: Heat polynomial", false, taper, 3, 0);
    row("label_17", "[1]", true, taper, 3, 1);
    row("label_10", "L2: Heat polynomial", false, taper, 4, 0);
    row("label_18", "[1E-4/um]", true, taper, 4, 1);
    row("label_11", "L3: Heat polynomial", false, taper, 5, 0);
    row("label_19", "[1E-8/um2]", true, taper, 5, 1);
    row("label_12", "L4: Heat polynomial", false, taper, 6, 0);
    row("label_20", "[1E-12/um3]", true, taper, 6, 1);
    row("label_35", "L5: Heat polynomial", false, taper, 7, 0);
    row("label_36", "[1E-16/um4]", true, taper, 7, 1);
    row("label_13", "Laser Power", false, taper, 9, 0);
    row("label_37", "[W]", true, taper, 9, 1);
    row("label_21", "Beam radius @ focus", false, taper, 10, 0);
    row("label_22", "[um]", true, taper, 10, 1);
    row("label_23", "Absorption coeff. @10.6um", false, glass, 0, 0);
    row("label_24", "[1/um]", true, glass, 0, 1);
    row("label_31", "'Blackness'", false, glass, 1, 0);
    row("label_32", "[1]", true, glass, 1, 1);
    row("label_25", "Viscosity param A", false, glass, 2, 0);
    row("label_26", "[1]", true, glass, 2, 1);
    row("label_27", "Viscosity param B", false, glass, 3, 0);
    row("label_28", "[1]", true, glass, 3, 1);
    row("label_29", "Viscosity param T0", false, glass, 4, 0);
    row("label_30", "[C]", true, glass, 4, 1);
}

void FormTest::labels()
{
    QFETCH(QString, text);
    QFETCH(bool, unit);
    QFETCH(QString, layout);
    QFETCH(int, row);
    QFETCH(int, column);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto* label = window->findChild<QLabel*>(name);
    QVERIFY2(label, qPrintable(name));
    QCOMPARE(label->text(), text);
    QCOMPARE(label->alignment(), unit ? unitAlignment : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    QGridLayout* grid = groupLayoutOf(label);
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), layout);
    QCOMPARE(cellOf(grid, label), (Cell{row, column, 1, 1}));
}

void FormTest::containers()
{
    const MainWindowForm& f = *window->form;
    QCOMPARE(window->centralWidget(), f.centralWidget);
    QCOMPARE(f.centralWidget->layout(), f.gridLayout_2);
    QCOMPARE(cellOf(f.gridLayout_2, f.gridLayout), (Cell{0, 0, 1, 1}));
    QCOMPARE(cellOf(f.gridLayout, f.graph), (Cell{1, 1, 1, 1}));
    QCOMPARE(cellOf(f.gridLayout, window->render_area), (Cell{1, 1, 1, 1}));
    QCOMPARE(cellOf(f.gridLayout, f.gridLayout_3), (Cell{3, 1, 1, 1}));
    QCOMPARE(cellOf(f.gridLayout_3, f.groupBox), (Cell{0, 0, 1, 1}));
    QCOMPARE(cellOf(f.gridLayout, f.groupBox1), (Cell{2, 1, 1, 1}));
    QCOMPARE(cellOf(f.gridLayout, f.groupBox_2), (Cell{1, 0, 1, 1}));
    QCOMPARE(cellOf(f.gridLayout, f.groupBox_3), (Cell{2, 0, 2, 1}));

    const struct {
        QGroupBox* group;
        const char* title;
        QGridLayout* layout;
    } groups[] = {
        {f.groupBox, "Numerics", f.gridLayout_4},
        {f.groupBox1, "Results", f.gridLayout_5},
        {f.groupBox_2, "Taper parameters", f.gridLayout_7},
        {f.groupBox_3, "Glass properties", f.gridLayout_8},
    };
    for (const auto& g : groups) {
        QCOMPARE(g.group->title(), QString::fromLatin1(g.title));
        QCOMPARE(g.group->layout(), g.layout);
        QCOMPARE(g.group->parentWidget(), f.centralWidget);
    }

    // Spacing 6 everywhere; margins of 11 except on the two nested grids,
    // which keep the default (none for a nested layout).
    for (QGridLayout* grid :
         {f.gridLayout_2, f.gridLayout_4, f.gridLayout_5, f.gridLayout_7, f.gridLayout_8}) {
        QCOMPARE(grid->spacing(), 6);
        QCOMPARE(grid->contentsMargins(), QMargins(11, 11, 11, 11));
    }
    for (QGridLayout* grid : {f.gridLayout, f.gridLayout_3}) {
        QCOMPARE(grid->spacing(), 6);
        QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    }

    // Row 8 of the taper grid holds only the spacer.
    QSpacerItem* spacer = nullptr;
    for (int i = 0; i < f.gridLayout_7->count(); ++i) {
        int r, c, rs, cs;
        f.gridLayout_7->getItemPosition(i, &r, &c, &rs, &cs);
        if (r == 8) {
            QVERIFY2(!spacer, "more than one item in row 8");
            spacer = f.gridLayout_7->itemAt(i)->spacerItem();
            QCOMPARE(c, 0);
        }
    }
    QVERIFY(spacer);
    QCOMPARE(spacer, f.parameterSpacer);
    QCOMPARE(spacer->sizeHint(), QSize(20, 40));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // Columns 2 and 3 of the results grid stay empty.
    for (int i = 0; i < f.gridLayout_5->count(); ++i) {
        int r, c, rs, cs;
        f.gridLayout_5->getItemPosition(i, &r, &c, &rs, &cs);
        QVERIFY(c != 2 && c != 3);
    }

    QCOMPARE(f.graph->renderHints(), QPainter::Antialiasing | QPainter::TextAntialiasing);
    QVERIFY(!f.graph->scene());

    QCOMPARE(f.centralWidget->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(f.centralWidget->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(f.centralWidget->sizePolicy().horizontalStretch(), 1);
    QCOMPARE(f.centralWidget->sizePolicy().verticalStretch(), 1);
    QCOMPARE(f.centralWidget->minimumSize(), QSize(100, 100));
    QCOMPARE(f.centralWidget->sizeIncrement(), QSize(1, 1));
    QCOMPARE(f.centralWidget->baseSize(), QSize(300, 200));
}

void FormTest::windowAndMenus()
{
    const MainWindowForm& f = *window->form;
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Taper calculator"));
    QCOMPARE(window->windowModality(), Qt::NonModal);
    QCOMPARE(window->size(), QSize(950, 550));
    QCOMPARE(window->minimumSize(), QSize(100, 100));
    QCOMPARE(window->sizeIncrement(), QSize(1, 1));
    QCOMPARE(window->baseSize(), QSize(300, 200));
    QCOMPARE(window->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(window->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(window->sizePolicy().horizontalStretch(), 1);
    QCOMPARE(window->sizePolicy().verticalStretch(), 1);

    QCOMPARE(window->menuBar(), f.menuBar);
    QCOMPARE(f.menuBar->geometry(), QRect(0, 0, 950, 25));
    // The window adds its own entries (File's above Quit, its own menus
    // between File and Help); the form's stay where they were.
    const QList<QAction*> menus = f.menuBar->actions();
    QCOMPARE(menus.front(), f.menuFile->menuAction());
    QCOMPARE(menus.back(), f.menuHelp->menuAction());
    QCOMPARE(f.menuFile->title(), QStringLiteral("File"));
    QCOMPARE(f.menuHelp->title(), QStringLiteral("Help"));
    QCOMPARE(f.menuFile->actions().back(), f.actionQuit);
    QCOMPARE(f.menuHelp->actions(), QList<QAction*>{f.actionAbout_Quorvane});
    QCOMPARE(f.actionQuit->text(), QStringLiteral("Quit"));
    QCOMPARE(f.actionQuit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(f.actionAbout_Quorvane->text(), QStringLiteral("About Quorvane"));
    QVERIFY(f.actionAbout_Quorvane->shortcut().isEmpty());
    QCOMPARE(f.actionQuit->parent(), window.get());
    QCOMPARE(f.actionQuit->objectName(), QStringLiteral("actionQuit"));
    QCOMPARE(f.actionAbout_Quorvane->objectName(), QStringLiteral("actionAbout_Quorvane"));

    QCOMPARE(window->statusBar(), f.statusBar);
    QVERIFY(f.statusBar->currentMessage().isEmpty());
}

void FormTest::tooltipsOnlyOnPolynomialUnits()
{
    QStringList withTip;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->toolTip().isEmpty()) {
            QCOMPARE(w->toolTip(), polynomialTip);
            withTip << w->objectName();
        }
    }
    withTip.sort();
    QCOMPARE(withTip, (QStringList{"label_14", "label_15", "label_16", "label_17", "label_18",
                                   "label_19", "label_20"}));
}

void FormTest::tabOrder()
{
    // The focus chain follows the order in which the widgets were made; the
    // spin boxes of each group are not in the order of their rows.
    QStringList order;
    for (QWidget* w = window->nextInFocusChain(); w != window.get(); w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()
            && !w->objectName().startsWith(QLatin1String("qt_")))  // not Qt's inner widgets
            order << w->objectName();
    QCOMPARE(order, (QStringList{"graph", "segments", "steps", "r0", "x0", "L0", "L1", "L2", "L3", "L4",
                                 "laserpower", "w0", "L5", "absorption", "A", "B", "T0", "blackness"}));
}

void FormTest::valueChangeReachesParameters_data()
{
    QTest::addColumn<double>("formValue");
    QTest::addColumn<double>("simulationValue");

    // Form units to simulation units, worked out by hand: mm -> um for x0
    // and L0, the polynomial's scaled units for L2 to L5, degrees C kept.
    QTest::newRow("segments") << 2000.0 << 2000.0;
    QTest::newRow("steps") << 250.0 << 250.0;
    QTest::newRow("r0") << 40.0 << 40.0;
    QTest::newRow("x0") << 2.5 << 2500.0;
    QTest::newRow("L0") << 0.75 << 750.0;
    QTest::newRow("L1") << -3.5 << -3.5;
    QTest::newRow("L2") << 0.5 << 5e-5;
    QTest::newRow("L3") << -2.25 << -2.25e-8;
    QTest::newRow("L4") << 1.5 << 1.5e-12;
    QTest::newRow("L5") << -0.1 << -1e-17;
    QTest::newRow("laserpower") << 4.25 << 4.25;
    QTest::newRow("w0") << 75.0 << 75.0;
    QTest::newRow("absorption") << 0.125 << 0.125;
    QTest::newRow("blackness") << 0.5 << 0.5;
    QTest::newRow("A") << -8.1234 << -8.1234;
    QTest::newRow("B") << 30000.5 << 30000.5;
    QTest::newRow("T0") << -250.125 << -250.125;
}

namespace {

double fieldOf(const SimulationParameters& p, const QString& name)
{
    const struct {
        const char* name;
        double SimulationParameters::*field;
    } fields[] = {
        {"steps", &SimulationParameters::steps},
        {"r0", &SimulationParameters::r0},
        {"x0", &SimulationParameters::x0},
        {"L0", &SimulationParameters::L0},
        {"L1", &SimulationParameters::L1},
        {"L2", &SimulationParameters::L2},
        {"L3", &SimulationParameters::L3},
        {"L4", &SimulationParameters::L4},
        {"L5", &SimulationParameters::L5},
        {"laserpower", &SimulationParameters::laserpower},
        {"w0", &SimulationParameters::w0},
        {"absorption", &SimulationParameters::absorption},
        {"blackness", &SimulationParameters::blackness},
        {"A", &SimulationParameters::A},
        {"B", &SimulationParameters::B},
        {"T0", &SimulationParameters::T0},
    };
    if (name == QLatin1String("segments"))
        return p.segments;
    for (const auto& f : fields)
        if (name == QLatin1String(f.name))
            return p.*f.field;
    return std::nan("");
}

}  // namespace

void FormTest::valueChangeReachesParameters()
{
    QFETCH(double, formValue);
    QFETCH(double, simulationValue);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto* box = window->findChild<QAbstractSpinBox*>(name);
    QVERIFY(box);
    const MainWindowForm& f = *window->form;
    for (QLabel* label : {f.result_length, f.result_diameter, f.result_angle, f.result_maxtemp})
        label->setText(QStringLiteral("stale"));

    const int before = window->thread->request_no.load();
    if (auto* integer = qobject_cast<QSpinBox*>(box))
        integer->setValue(int(formValue));
    else
        qobject_cast<QDoubleSpinBox*>(box)->setValue(formValue);

    // params_updated() adds 1 per call: exactly one call per change.
    QCOMPARE(window->thread->request_no.load() - before, 1);
    const SimulationParameters p = window->thread->parameters();
    const double actual = fieldOf(p, name);
    QVERIFY2(std::abs(actual - simulationValue) <= 1e-12 * std::abs(simulationValue),
             qPrintable(QStringLiteral("%1: %2, expected %3")
                            .arg(name)
                            .arg(actual, 0, 'g', 17)
                            .arg(simulationValue, 0, 'g', 17)));
    for (QLabel* label : {f.result_length, f.result_diameter, f.result_angle, f.result_maxtemp})
        QCOMPARE(label->text(), QStringLiteral("N/A"));

    // Setting the same value again is no change and calls nothing.
    if (auto* integer = qobject_cast<QSpinBox*>(box))
        integer->setValue(int(formValue));
    else
        qobject_cast<QDoubleSpinBox*>(box)->setValue(formValue);
    QCOMPARE(window->thread->request_no.load() - before, 1);
}

QTEST_MAIN(FormTest)
#include "form_test.moc"
