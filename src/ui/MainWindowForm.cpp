#include "ui/MainWindowForm.h"

#include "text/NumberText.h"
#include "text/ParameterText.h"
#include "ui/MainWindow.h"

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

#include <QSignalBlocker>

#include <array>
#include <climits>
#include <cmath>
#include <string_view>
#include <type_traits>

namespace taper {

namespace {

constexpr int layoutSpacing = 6;
constexpr int layoutMargin = 11;

// The ranges, decimals, steps, initial values, cells and label texts come
// from parameterTable, which taper-sim validates its input against too.

// A whole-number spin box takes the table's values as int: they must be
// whole numbers in the int range, or the conversion would be undefined.
constexpr bool isWholeInt(double v)
{
    return v >= INT_MIN && v <= INT_MAX && v == static_cast<double>(static_cast<int>(v));
}

constexpr bool wholeNumberRowsAreWholeInts()
{
    for (const ParameterInfo& p : parameterTable)
        if (p.form.wholeNumbers
            && !(isWholeInt(p.minimum) && isWholeInt(p.maximum) && isWholeInt(p.step)
                 && isWholeInt(p.initial)))
            return false;
    return true;
}
static_assert(wholeNumberRowsAreWholeInts());

// A parameter that counts whole things never gets a box with decimals.
constexpr bool countsTakeWholeNumbers()
{
    for (const ParameterInfo& p : parameterTable)
        if (p.integer && !p.form.wholeNumbers)
            return false;
    return true;
}
static_assert(countsTakeWholeNumbers());

// Every window parameter has a cell and a name label (and a unit text with
// every unit label); the connection ranks and the tab ranks each number the
// spin boxes 0 to 16 once, and the groups are made in the order numerics,
// taper, glass, so their tab ranks must follow that order too.
constexpr bool formRowsAreComplete()
{
    std::array<bool, parameterCount> connected{};
    std::array<bool, parameterCount> tabbed{};
    for (const ParameterInfo& p : parameterTable) {
        const FormCell& f = p.form;
        if (f.group == FormGroup::none || !f.labelName || !f.label || !f.unitName != !f.unitText)
            return false;
        for (auto [rank, seen] : {std::pair{f.connectRank, &connected}, std::pair{f.tabRank, &tabbed}}) {
            if (rank < 0 || rank >= parameterCount || (*seen)[rank])
                return false;
            (*seen)[rank] = true;
        }
        for (const ParameterInfo& q : parameterTable)
            if (q.form.group < f.group && q.form.tabRank > f.tabRank)
                return false;
    }
    return true;
}
static_assert(formRowsAreComplete());

// The four result labels: caption above, value below, in columns 0, 1, 4
// and 5 of the "Results" grid (2 and 3 stay empty).
struct ResultColumn {
    const char* captionName;
    const char* caption;
    QLabel* MainWindowForm::*value;
    const char* valueName;
    int column;
};

constexpr std::array<ResultColumn, 4> resultColumns{{
    {"label_5", "Total length:", &MainWindowForm::result_length, "result_length", 0},
    {"label_6", "Minimum radius:", &MainWindowForm::result_diameter, "result_diameter", 1},
    {"label_7", "Steepest (half) angle:", &MainWindowForm::result_angle, "result_angle", 4},
    {"label_33", "Peak temperature [C]", &MainWindowForm::result_maxtemp, "result_maxtemp", 5},
}};

QString formText(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

QString objectName(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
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

QGridLayout* makeGridLayout(const char* name)
{
    auto* layout = new QGridLayout();
    layout->setSpacing(layoutSpacing);
    layout->setObjectName(QString::fromLatin1(name));
    return layout;
}

QGridLayout* makeGroupLayout(QWidget* owner, const char* name)
{
    auto* layout = new QGridLayout(owner);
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

// A parameter's spin box with the settings in the order acceleration,
// correction mode, (decimals,) minimum, maximum, single step, value: the
// decimals are in force before the range and the value are set.
template <class Box>
Box* makeBox(const ParameterInfo& p, QWidget* parent)
{
    auto* box = new Box(parent);
    box->setObjectName(objectName(p.name));
    if (p.form.accelerated) {
        box->setAccelerated(true);
        box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }
    using Value = std::conditional_t<std::is_same_v<Box, QSpinBox>, int, double>;
    if constexpr (std::is_same_v<Box, QDoubleSpinBox>)
        box->setDecimals(p.decimals);
    box->setMinimum(static_cast<Value>(p.minimum));
    box->setMaximum(static_cast<Value>(p.maximum));
    box->setSingleStep(static_cast<Value>(p.step));
    box->setValue(static_cast<Value>(p.initial));
    return box;
}

QAbstractSpinBox* makeParameterBox(const ParameterInfo& p, QWidget* parent)
{
    if (p.form.wholeNumbers)
        return makeBox<QSpinBox>(p, parent);
    return makeBox<QDoubleSpinBox>(p, parent);
}

// The record's named member for the spin box of row index; its type must be
// the box the row makes.
template <int index, class Box>
void bindBox(Box*& member, const std::array<MainWindowForm::ParameterWidgets, parameterCount>& rows)
{
    static_assert(parameterTable[index].form.wholeNumbers == std::is_same_v<Box, QSpinBox>,
                  "the member's spin box type differs from the row's");
    member = static_cast<Box*>(rows[index].box);
}

}  // namespace

void MainWindowForm::setupForm(MainWindow* window)
{
    setupWindow(window);
    actionQuit = new QAction(window);
    actionQuit->setObjectName(QString::fromLatin1("actionQuit"));
    actionAbout_Quorvane = new QAction(window);
    actionAbout_Quorvane->setObjectName(QString::fromLatin1("actionAbout_Quorvane"));
    createCentralWidget(window);
    createNumerics();
    createResults();
    createTaperParameters();
    createGlassProperties();
    bindParameterBoxes();
    gridLayout_2->addLayout(gridLayout, 0, 0);
    window->setCentralWidget(centralWidget);
    createMenus(window);
    retranslateForm(window);
}

void MainWindowForm::setupWindow(MainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QString::fromLatin1("MainWindow"));
    window->setWindowModality(Qt::NonModal);
    window->resize(950, 550);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    policy.setVerticalStretch(1);
    policy.setHeightForWidth(window->sizePolicy().hasHeightForWidth());
    window->setSizePolicy(policy);
    window->setMinimumSize(QSize(100, 100));
    window->setSizeIncrement(QSize(1, 1));
    window->setBaseSize(QSize(300, 200));
}

// The central widget, its grids, and the empty graphics view whose cell the
// profile view shares.
void MainWindowForm::createCentralWidget(MainWindow* window)
{
    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QString::fromLatin1("centralWidget"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHorizontalStretch(1);
    policy.setVerticalStretch(1);
    policy.setHeightForWidth(centralWidget->sizePolicy().hasHeightForWidth());
    centralWidget->setSizePolicy(policy);
    centralWidget->setMinimumSize(QSize(100, 100));
    centralWidget->setSizeIncrement(QSize(1, 1));
    centralWidget->setBaseSize(QSize(300, 200));
    gridLayout_2 = makeGroupLayout(centralWidget, "gridLayout_2");

    gridLayout = makeGridLayout("gridLayout");
    graph = new QGraphicsView(centralWidget);
    graph->setObjectName(QString::fromLatin1("graph"));
    graph->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    gridLayout->addWidget(graph, 1, 1);
}

void MainWindowForm::createNumerics()
{
    gridLayout_3 = makeGridLayout("gridLayout_3");
    groupBox = makeGroup(centralWidget, "groupBox");
    gridLayout_4 = makeGroupLayout(groupBox, "gridLayout_4");
    createParameterRows(FormGroup::numerics, groupBox, gridLayout_4);
    gridLayout_3->addWidget(groupBox, 0, 0);
    gridLayout->addLayout(gridLayout_3, 3, 1);
}

void MainWindowForm::createResults()
{
    groupBox1 = makeGroup(centralWidget, "groupBox1");
    gridLayout_5 = makeGroupLayout(groupBox1, "gridLayout_5");
    for (std::size_t i = 0; i < resultColumns.size(); ++i) {
        const ResultColumn& c = resultColumns[i];
        resultCaptions[i] = makeLabel(groupBox1, c.captionName);
        gridLayout_5->addWidget(resultCaptions[i], 0, c.column);
        this->*c.value = makeLabel(groupBox1, c.valueName);
        gridLayout_5->addWidget(this->*c.value, 1, c.column);
    }
    gridLayout->addWidget(groupBox1, 2, 1);
}

void MainWindowForm::createTaperParameters()
{
    groupBox_2 = makeGroup(centralWidget, "groupBox_2");
    gridLayout_7 = makeGroupLayout(groupBox_2, "gridLayout_7");
    createParameterRows(FormGroup::taper, groupBox_2, gridLayout_7);
    // Row 8 holds only this spacer: it parts the polynomial from the laser rows.
    parameterSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout_7->addItem(parameterSpacer, 8, 0);
    gridLayout->addWidget(groupBox_2, 1, 0);
}

void MainWindowForm::createGlassProperties()
{
    groupBox_3 = makeGroup(centralWidget, "groupBox_3");
    gridLayout_8 = makeGroupLayout(groupBox_3, "gridLayout_8");
    createParameterRows(FormGroup::glass, groupBox_3, gridLayout_8);
    // Spans rows 2 and 3 of the window's grid.
    gridLayout->addWidget(groupBox_3, 2, 0, 2, 1);
}

// The group's rows in their tab order (the focus chain follows the order in
// which widgets are made): name label, spin box, unit label.
void MainWindowForm::createParameterRows(FormGroup group, QGroupBox* box, QGridLayout* layout)
{
    std::array<int, parameterCount> byTab{};
    for (int i = 0; i < parameterCount; ++i)
        byTab[parameterTable[i].form.tabRank] = i;
    for (const int i : byTab) {
        const FormCell& f = parameterTable[i].form;
        if (f.group != group)
            continue;
        ParameterWidgets& row = parameterRows[i];
        row.label = makeLabel(box, f.labelName);
        if (group == FormGroup::numerics)
            layout->addWidget(row.label, f.row - 1, f.column);
        else
            layout->addWidget(row.label, f.row, 0);
        row.box = makeParameterBox(parameterTable[i], box);
        layout->addWidget(row.box, f.row, f.column);
        if (f.unitName) {
            row.unit = makeUnitLabel(box, f.unitName);
            layout->addWidget(row.unit, f.row, 1);
        }
    }
}

void MainWindowForm::bindParameterBoxes()
{
    bindBox<parameterAt("segments")>(segments, parameterRows);
    bindBox<parameterAt("steps")>(steps, parameterRows);
    bindBox<parameterAt("r0")>(r0, parameterRows);
    bindBox<parameterAt("x0")>(x0, parameterRows);
    bindBox<parameterAt("L0")>(L0, parameterRows);
    bindBox<parameterAt("L1")>(L1, parameterRows);
    bindBox<parameterAt("L2")>(L2, parameterRows);
    bindBox<parameterAt("L3")>(L3, parameterRows);
    bindBox<parameterAt("L4")>(L4, parameterRows);
    bindBox<parameterAt("L5")>(L5, parameterRows);
    bindBox<parameterAt("laserpower")>(laserpower, parameterRows);
    bindBox<parameterAt("w0")>(w0, parameterRows);
    bindBox<parameterAt("absorption")>(absorption, parameterRows);
    bindBox<parameterAt("blackness")>(blackness, parameterRows);
    bindBox<parameterAt("A")>(A, parameterRows);
    bindBox<parameterAt("B")>(B, parameterRows);
    bindBox<parameterAt("T0")>(T0, parameterRows);
}

void MainWindowForm::createMenus(MainWindow* window)
{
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
}

void MainWindowForm::retranslateForm(MainWindow* window)
{
    window->setWindowTitle(formText("Taper calculator"));
    actionQuit->setText(formText("Quit"));
    actionQuit->setShortcut(QKeySequence(formText("Ctrl+Q")));
    actionAbout_Quorvane->setText(formText("About Quorvane"));
    groupBox->setTitle(formText("Numerics"));
    groupBox1->setTitle(formText("Results"));
    groupBox_2->setTitle(formText("Taper parameters"));
    groupBox_3->setTitle(formText("Glass properties"));
    for (std::size_t i = 0; i < resultColumns.size(); ++i) {
        resultCaptions[i]->setText(formText(resultColumns[i].caption));
        (this->*resultColumns[i].value)->setText(formText("N/A"));
    }
    // The polynomial's tooltip sits on the units of r0 to L4, not on L5's.
    const QString polynomial = formText("L(x)=L0+L1*x+L2*x^2+...");
    for (int i = 0; i < parameterCount; ++i) {
        const FormCell& f = parameterTable[i].form;
        parameterRows[i].label->setText(formText(f.label));
        if (QLabel* unit = parameterRows[i].unit) {
            if (f.polynomialTip)
                unit->setToolTip(polynomial);
            unit->setText(formText(f.unitText));
        }
    }
    menuFile->setTitle(formText("File"));
    menuHelp->setTitle(formText("Help"));
}

void MainWindowForm::connectParameterChanges(MainWindow* window, void (MainWindow::*slot)())
{
    std::array<int, parameterCount> byRank{};
    for (int i = 0; i < parameterCount; ++i)
        byRank[parameterTable[i].form.connectRank] = i;
    for (const int i : byRank) {
        QAbstractSpinBox* box = parameterRows[i].box;
        if (auto* whole = qobject_cast<QSpinBox*>(box))
            QObject::connect(whole, &QSpinBox::valueChanged, window, slot);
        else
            QObject::connect(static_cast<QDoubleSpinBox*>(box), &QDoubleSpinBox::valueChanged, window,
                             slot);
    }
}

FormValues MainWindowForm::values() const
{
    FormValues v{};
    for (int i = 0; i < parameterCount; ++i) {
        QAbstractSpinBox* box = parameterRows[i].box;
        if (auto* whole = qobject_cast<QSpinBox*>(box))
            v[i] = whole->value();
        else
            v[i] = static_cast<QDoubleSpinBox*>(box)->value();
    }
    return v;
}

void MainWindowForm::setValues(const FormValues& v)
{
    for (int i = 0; i < parameterCount; ++i) {
        QAbstractSpinBox* box = parameterRows[i].box;
        const QSignalBlocker quiet(box);
        if (auto* whole = qobject_cast<QSpinBox*>(box))
            whole->setValue(static_cast<int>(v[i]));  // whole and in range: boxFault
        else
            static_cast<QDoubleSpinBox*>(box)->setValue(v[i]);
    }
}

std::string boxFault(int index, double v)
{
    const ParameterInfo& p = parameterTable[index];
    if (p.form.wholeNumbers)
        return v == std::floor(v) ? std::string()
                                  : "is not a whole number (the window's box takes whole numbers)";
    // The box keeps p.decimals decimals; the value must be its own text at
    // that many.
    if (parseFinite(fixedNumber(v, p.decimals)) != v)
        return "has more than " + std::to_string(p.decimals) + " decimals (the window's box shows "
               + std::to_string(p.decimals) + ")";
    return {};
}

}  // namespace taper
