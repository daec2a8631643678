#include "ui/MainWindowForm.h"

#include "ui/MainWindow.h"
#include "sim/SimulationParameters.h"

#include <QAction>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStatusBar>

#include <array>
#include <climits>
#include <type_traits>

namespace taper {

namespace {

constexpr int layoutSpacing = 6;
constexpr int layoutMargin = 11;

// The ranges, decimals, steps, initial values and cells come from parameterTable,
// which taper-sim validates its input against too; parameterAt() makes an
// unknown name a compile error, not a missing spin box.

// An integer spin box takes the table's values as int: they must be whole
// numbers in the int range, or the conversion would be undefined.
constexpr bool isWholeInt(double v)
{
    return v >= INT_MIN && v <= INT_MAX && v == static_cast<double>(static_cast<int>(v));
}

constexpr bool integerEntriesAreWholeInts()
{
    for (const ParameterInfo& p : parameterTable)
        if (p.integer
            && !(isWholeInt(p.minimum) && isWholeInt(p.maximum) && isWholeInt(p.step)
                 && isWholeInt(p.initial)))
            return false;
    return true;
}
static_assert(integerEntriesAreWholeInts());

// Every window parameter has a cell, and the connection ranks number the
// spin boxes 0 to 16 once each.
constexpr bool formCellsAreComplete()
{
    std::array<bool, parameterCount> ranked{};
    for (const ParameterInfo& p : parameterTable) {
        const int rank = p.form.connectRank;
        if (p.form.group == FormGroup::none || rank < 0 || rank >= parameterCount || ranked[rank])
            return false;
        ranked[rank] = true;
    }
    return true;
}
static_assert(formCellsAreComplete());

QString objectName(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The group box and grid a parameter's spin box goes into.
QGroupBox* groupOf(const MainWindowForm& form, FormGroup group)
{
    switch (group) {
    case FormGroup::numerics:
        return form.groupBox;
    case FormGroup::taper:
        return form.groupBox_2;
    case FormGroup::glass:
        return form.groupBox_3;
    case FormGroup::none:
        break;
    }
    return nullptr;
}

// The spin box of parameter index, in the cell its row gives; an integer
// parameter gets a QSpinBox, any other a QDoubleSpinBox. Settings in the
// order acceleration, correction mode, (decimals,) minimum, maximum, single
// step, value: the decimals are in force before the range and the value
// are set.
template <int index>
auto* makeParameterBox(MainWindowForm& form)
{
    constexpr const ParameterInfo& p = parameterTable[index];
    static_assert(p.form.group != FormGroup::none,
                  "a spin box for a parameter the window does not show");
    QGroupBox* group = groupOf(form, p.form.group);
    using Box = std::conditional_t<parameterTable[index].integer, QSpinBox, QDoubleSpinBox>;
    auto* box = new Box(group);
    box->setObjectName(objectName(p.name));
    if constexpr (p.form.accelerated) {
        box->setAccelerated(true);
        box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }
    if constexpr (p.integer) {
        box->setMinimum(static_cast<int>(p.minimum));
        box->setMaximum(static_cast<int>(p.maximum));
        box->setSingleStep(static_cast<int>(p.step));
        box->setValue(static_cast<int>(p.initial));
    } else {
        box->setDecimals(p.decimals);
        box->setMinimum(p.minimum);
        box->setMaximum(p.maximum);
        box->setSingleStep(p.step);
        box->setValue(p.initial);
    }
    static_cast<QGridLayout*>(group->layout())->addWidget(box, p.form.row, p.form.column);
    form.parameterBoxes[index] = box;
    return box;
}

QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Unit labels stand right next to their spin box.
QLabel* makeUnitLabel(QWidget* parent, const char* name)
{
    QLabel* label = makeLabel(parent, name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QGridLayout* makeGroupLayout(QGroupBox* group, const char* name)
{
    auto* layout = new QGridLayout(group);
    layout->setSpacing(layoutSpacing);
    layout->setContentsMargins(layoutMargin, layoutMargin, layoutMargin, layoutMargin);
    layout->setObjectName(QString::fromLatin1(name));
    return layout;
}

QGroupBox* makeGroup(QWidget* parent, const char* name)
{
    auto* group = new QGroupBox(parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

}  // namespace

void MainWindowForm::setupForm(MainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QString::fromLatin1("MainWindow"));
    window->setWindowModality(Qt::NonModal);
    window->resize(950, 550);
    QSizePolicy windowPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    windowPolicy.setHorizontalStretch(1);
    windowPolicy.setVerticalStretch(1);
    windowPolicy.setHeightForWidth(window->sizePolicy().hasHeightForWidth());
    window->setSizePolicy(windowPolicy);
    window->setMinimumSize(QSize(100, 100));
    window->setSizeIncrement(QSize(1, 1));
    window->setBaseSize(QSize(300, 200));

    actionQuit = new QAction(window);
    actionQuit->setObjectName(QString::fromLatin1("actionQuit"));
    actionAbout_Quorvane = new QAction(window);
    actionAbout_Quorvane->setObjectName(QString::fromLatin1("actionAbout_Quorvane"));

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QString::fromLatin1("centralWidget"));
    QSizePolicy centralPolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    centralPolicy.setHorizontalStretch(1);
    centralPolicy.setVerticalStretch(1);
    centralPolicy.setHeightForWidth(centralWidget->sizePolicy().hasHeightForWidth());
    centralWidget->setSizePolicy(centralPolicy);
    centralWidget->setMinimumSize(QSize(100, 100));
    centralWidget->setSizeIncrement(QSize(1, 1));
    centralWidget->setBaseSize(QSize(300, 200));
    gridLayout_2 = new QGridLayout(centralWidget);
    gridLayout_2->setSpacing(layoutSpacing);
    gridLayout_2->setContentsMargins(layoutMargin, layoutMargin, layoutMargin, layoutMargin);
    gridLayout_2->setObjectName(QString::fromLatin1("gridLayout_2"));

    gridLayout = new QGridLayout();
    gridLayout->setSpacing(layoutSpacing);
    gridLayout->setObjectName(QString::fromLatin1("gridLayout"));
    graph = new QGraphicsView(centralWidget);
    graph->setObjectName(QString::fromLatin1("graph"));
    graph->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    gridLayout->addWidget(graph, 1, 1);

    // Numerics
    gridLayout_3 = new QGridLayout();
    gridLayout_3->setSpacing(layoutSpacing);
    gridLayout_3->setObjectName(QString::fromLatin1("gridLayout_3"));
    groupBox = makeGroup(centralWidget, "groupBox");
    gridLayout_4 = makeGroupLayout(groupBox, "gridLayout_4");
    label_3 = makeLabel(groupBox, "label_3");
    gridLayout_4->addWidget(label_3, 0, 0);
    label_4 = makeLabel(groupBox, "label_4");
    gridLayout_4->addWidget(label_4, 0, 1);
    segments = makeParameterBox<parameterAt("segments")>(*this);
    steps = makeParameterBox<parameterAt("steps")>(*this);
    gridLayout_3->addWidget(groupBox, 0, 0);
    gridLayout->addLayout(gridLayout_3, 3, 1);

    // Results: columns 0, 1, 4 and 5; 2 and 3 stay empty.
    groupBox1 = makeGroup(centralWidget, "groupBox1");
    gridLayout_5 = makeGroupLayout(groupBox1, "gridLayout_5");
    label_5 = makeLabel(groupBox1, "label_5");
    gridLayout_5->addWidget(label_5, 0, 0);
    label_7 = makeLabel(groupBox1, "label_7");
    gridLayout_5->addWidget(label_7, 0, 4);
    result_length = makeLabel(groupBox1, "result_length");
    gridLayout_5->addWidget(result_length, 1, 0);
    result_diameter = makeLabel(groupBox1, "result_diameter");
    gridLayout_5->addWidget(result_diameter, 1, 1);
    label_6 = makeLabel(groupBox1, "label_6");
    gridLayout_5->addWidget(label_6, 0, 1);
    result_angle = makeLabel(groupBox1, "result_angle");
    gridLayout_5->addWidget(result_angle, 1, 4);
    label_33 = makeLabel(groupBox1, "label_33");
    gridLayout_5->addWidget(label_33, 0, 5);
    result_maxtemp = makeLabel(groupBox1, "result_maxtemp");
    gridLayout_5->addWidget(result_maxtemp, 1, 5);
    gridLayout->addWidget(groupBox1, 2, 1);

    // Taper parameters: name labels in column 0, units in 1, spin boxes in 2.
    groupBox_2 = makeGroup(centralWidget, "groupBox_2");
    gridLayout_7 = makeGroupLayout(groupBox_2, "gridLayout_7");
    label = makeLabel(groupBox_2, "label");
    gridLayout_7->addWidget(label, 0, 0);
    r0 = makeParameterBox<parameterAt("r0")>(*this);
    label_2 = makeLabel(groupBox_2, "label_2");
    gridLayout_7->addWidget(label_2, 1, 0);
    x0 = makeParameterBox<parameterAt("x0")>(*this);
    label_8 = makeLabel(groupBox_2, "label_8");
    gridLayout_7->addWidget(label_8, 2, 0);
    L0 = makeParameterBox<parameterAt("L0")>(*this);
    label_9 = makeLabel(groupBox_2, "label_9");
    gridLayout_7->addWidget(label_9, 3, 0);
    L1 = makeParameterBox<parameterAt("L1")>(*this);
    label_10 = makeLabel(groupBox_2, "label_10");
    gridLayout_7->addWidget(label_10, 4, 0);
    label_11 = makeLabel(groupBox_2, "label_11");
    gridLayout_7->addWidget(label_11, 5, 0);
    label_12 = makeLabel(groupBox_2, "label_12");
    gridLayout_7->addWidget(label_12, 6, 0);
    L2 = makeParameterBox<parameterAt("L2")>(*this);
    L3 = makeParameterBox<parameterAt("L3")>(*this);
    L4 = makeParameterBox<parameterAt("L4")>(*this);
    // Row 8 holds only this spacer: it parts the polynomial from the laser rows.
    parameterSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout_7->addItem(parameterSpacer, 8, 0);
    label_13 = makeLabel(groupBox_2, "label_13");
    gridLayout_7->addWidget(label_13, 9, 0);
    laserpower = makeParameterBox<parameterAt("laserpower")>(*this);
    label_14 = makeUnitLabel(groupBox_2, "label_14");
    gridLayout_7->addWidget(label_14, 0, 1);
    label_15 = makeUnitLabel(groupBox_2, "label_15");
    gridLayout_7->addWidget(label_15, 1, 1);
    label_16 = makeUnitLabel(groupBox_2, "label_16");
    gridLayout_7->addWidget(label_16, 2, 1);
    label_17 = makeUnitLabel(groupBox_2, "label_17");
    gridLayout_7->addWidget(label_17, 3, 1);
    label_18 = makeUnitLabel(groupBox_2, "label_18");
    gridLayout_7->addWidget(label_18, 4, 1);
    label_19 = makeUnitLabel(groupBox_2, "label_19");
    gridLayout_7->addWidget(label_19, 5, 1);
    label_20 = makeUnitLabel(groupBox_2, "label_20");
    gridLayout_7->addWidget(label_20, 6, 1);
    label_21 = makeLabel(groupBox_2, "label_21");
    gridLayout_7->addWidget(label_21, 10, 0);
    label_22 = makeUnitLabel(groupBox_2, "label_22");
    gridLayout_7->addWidget(label_22, 10, 1);
    w0 = makeParameterBox<parameterAt("w0")>(*this);
    label_35 = makeLabel(groupBox_2, "label_35");
    gridLayout_7->addWidget(label_35, 7, 0);
    label_36 = makeUnitLabel(groupBox_2, "label_36");
    gridLayout_7->addWidget(label_36, 7, 1);
    L5 = makeParameterBox<parameterAt("L5")>(*this);
    label_37 = makeUnitLabel(groupBox_2, "label_37");
    gridLayout_7->addWidget(label_37, 9, 1);
    gridLayout->addWidget(groupBox_2, 1, 0);

    // Glass properties, spanning rows 2 and 3 of the window's grid.
    groupBox_3 = makeGroup(centralWidget, "groupBox_3");
    gridLayout_8 = makeGroupLayout(groupBox_3, "gridLayout_8");
    label_23 = makeLabel(groupBox_3, "label_23");
    gridLayout_8->addWidget(label_23, 0, 0);
    label_24 = makeUnitLabel(groupBox_3, "label_24");
    gridLayout_8->addWidget(label_24, 0, 1);
    label_26 = makeUnitLabel(groupBox_3, "label_26");
    gridLayout_8->addWidget(label_26, 2, 1);
    label_27 = makeLabel(groupBox_3, "label_27");
    gridLayout_8->addWidget(label_27, 3, 0);
    label_28 = makeUnitLabel(groupBox_3, "label_28");
    gridLayout_8->addWidget(label_28, 3, 1);
    label_29 = makeLabel(groupBox_3, "label_29");
    gridLayout_8->addWidget(label_29, 4, 0);
    label_30 = makeUnitLabel(groupBox_3, "label_30");
    gridLayout_8->addWidget(label_30, 4, 1);
    absorption = makeParameterBox<parameterAt("absorption")>(*this);
    A = makeParameterBox<parameterAt("A")>(*this);
    B = makeParameterBox<parameterAt("B")>(*this);
    T0 = makeParameterBox<parameterAt("T0")>(*this);
    label_25 = makeLabel(groupBox_3, "label_25");
    gridLayout_8->addWidget(label_25, 2, 0);
    label_31 = makeLabel(groupBox_3, "label_31");
    gridLayout_8->addWidget(label_31, 1, 0);
    blackness = makeParameterBox<parameterAt("blackness")>(*this);
    label_32 = makeUnitLabel(groupBox_3, "label_32");
    gridLayout_8->addWidget(label_32, 1, 1);
    gridLayout->addWidget(groupBox_3, 2, 0, 2, 1);

    gridLayout_2->addLayout(gridLayout, 0, 0);
    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QString::fromLatin1("menuBar"));
    menuBar->setGeometry(QRect(0, 0, 950, 25));
    menuFile = new QMenu(menuBar);
    menuFile->setObjectName(QString::fromLatin1("menuFile"));
    menuHelp = new QMenu(menuBar);
    menuHelp->setObjectName(QString::fromLatin1("menuHelp"));
    window->setMenuBar(menuBar);
    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QString::fromLatin1("statusBar"));
    window->setStatusBar(statusBar);
    menuBar->addAction(menuFile->menuAction());
    menuBar->addAction(menuHelp->menuAction());
    menuFile->addAction(actionQuit);
    menuHelp->addAction(actionAbout_Quorvane);

    retranslateForm(window);

    // In the order of the rows' connection ranks.
    std::array<int, parameterCount> byRank{};
    for (int i = 0; i < parameterCount; ++i)
        byRank[parameterTable[i].form.connectRank] = i;
    for (const int i : byRank) {
        if (parameterTable[i].integer)
            QObject::connect(static_cast<QSpinBox*>(parameterBoxes[i]), &QSpinBox::valueChanged, window,
                             &MainWindow::params_updated);
        else
            QObject::connect(static_cast<QDoubleSpinBox*>(parameterBoxes[i]),
                             &QDoubleSpinBox::valueChanged, window, &MainWindow::params_updated);
    }

    // actionQuit -> on_actionQuit_triggered(), actionAbout_Quorvane ->
    // on_actionAbout_Quorvane_triggered().
    QMetaObject::connectSlotsByName(window);
}

void MainWindowForm::retranslateForm(MainWindow* window)
{
    window->setWindowTitle(QCoreApplication::translate("MainWindow", "Taper calculator"));
    actionQuit->setText(QCoreApplication::translate("MainWindow", "Quit"));
    actionQuit->setShortcut(QKeySequence(QCoreApplication::translate("MainWindow", "Ctrl+Q")));
    actionAbout_Quorvane->setText(QCoreApplication::translate("MainWindow", "About Quorvane"));
    groupBox->setTitle(QCoreApplication::translate("MainWindow", "Numerics"));
    label_3->setText(QCoreApplication::translate("MainWindow", "Number of fiber segments"));
    label_4->setText(QCoreApplication::translate("MainWindow", "Number of draw steps"));
    groupBox1->setTitle(QCoreApplication::translate("MainWindow", "Results"));
    label_5->setText(QCoreApplication::translate("MainWindow", "Total length:"));
    label_7->setText(QCoreApplication::translate("MainWindow", "Steepest (half) angle:"));
    result_length->setText(QCoreApplication::translate("MainWindow", "N/A"));
    result_diameter->setText(QCoreApplication::translate("MainWindow", "N/A"));
    label_6->setText(QCoreApplication::translate("MainWindow", "Minimum radius:"));
    result_angle->setText(QCoreApplication::translate("MainWindow", "N/A"));
    label_33->setText(QCoreApplication::translate("MainWindow", "Peak temperature [C]"));
    result_maxtemp->setText(QCoreApplication::translate("MainWindow", "N/A"));
    groupBox_2->setTitle(QCoreApplication::translate("MainWindow", "Taper parameters"));
    label->setText(QCoreApplication::translate("MainWindow", "Initial fiber radius"));
    label_2->setText(QCoreApplication::translate("MainWindow", "Total taper extrusion"));
    label_8->setText(QCoreApplication::translate("MainWindow", "L0: Initial heated length"));
    label_9->setText(QCoreApplication::translate("MainWindow", "L1: Heat polynomial"));
    label_10->setText(QCoreApplication::translate("MainWindow", "L2: Heat polynomial"));
    label_11->setText(QCoreApplication::translate("MainWindow", "L3: Heat polynomial"));
    label_12->setText(QCoreApplication::translate("MainWindow", "L4: Heat polynomial"));
    label_13->setText(QCoreApplication::translate("MainWindow", "Laser Power"));
    // The polynomial's tooltip sits on the units of r0 to L4, not on L5's.
    const QString polynomial = QCoreApplication::translate("MainWindow", "L(x)=L0+L1*x+L2*x^2+...");
    label_14->setToolTip(polynomial);
    label_14->setText(QCoreApplication::translate("MainWindow", " [um]"));
    label_15->setToolTip(polynomial);
    label_15->setText(QCoreApplication::translate("MainWindow", "[mm]"));
    label_16->setToolTip(polynomial);
    label_16->setText(QCoreApplication::translate("MainWindow", "[mm]"));
    label_17->setToolTip(polynomial);
    label_17->setText(QCoreApplication::translate("MainWindow", "[1]"));
    label_18->setToolTip(polynomial);
    label_18->setText(QCoreApplication::translate("MainWindow", "[1E-4/um]"));
    label_19->setToolTip(polynomial);
    label_19->setText(QCoreApplication::translate("MainWindow", "[1E-8/um2]"));
    label_20->setToolTip(polynomial);
    label_20->setText(QCoreApplication::translate("MainWindow", "[1E-12/um3]"));
    label_21->setText(QCoreApplication::translate("MainWindow", "Beam radius @ focus"));
    label_22->setText(QCoreApplication::translate("MainWindow", "[um]"));
    label_35->setText(QCoreApplication::translate("MainWindow", "L5: Heat polynomial"));
    label_36->setText(QCoreApplication::translate("MainWindow", "[1E-16/um4]"));
    label_37->setText(QCoreApplication::translate("MainWindow", "[W]"));
    groupBox_3->setTitle(QCoreApplication::translate("MainWindow", "Glass properties"));
    label_23->setText(QCoreApplication::translate("MainWindow", "Absorption coeff. @10.6um"));
    label_24->setText(QCoreApplication::translate("MainWindow", "[1/um]"));
    label_26->setText(QCoreApplication::translate("MainWindow", "[1]"));
    label_27->setText(QCoreApplication::translate("MainWindow", "Viscosity param B"));
    label_28->setText(QCoreApplication::translate("MainWindow", "[1]"));
    label_29->setText(QCoreApplication::translate("MainWindow", "Viscosity param T0"));
    label_30->setText(QCoreApplication::translate("MainWindow", "[C]"));
    label_25->setText(QCoreApplication::translate("MainWindow", "Viscosity param A"));
    label_31->setText(QCoreApplication::translate("MainWindow", "'Blackness'"));
    label_32->setText(QCoreApplication::translate("MainWindow", "[1]"));
    menuFile->setTitle(QCoreApplication::translate("MainWindow", "File"));
    menuHelp->setTitle(QCoreApplication::translate("MainWindow", "Help"));
}

} // namespace taper
