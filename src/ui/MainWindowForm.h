#pragma once

#include "sim/SimulationParameters.h"

#include <array>
#include <string>

class QAbstractSpinBox;
class QAction;
class QDoubleSpinBox;
class QGraphicsView;
class QGridLayout;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QSpacerItem;
class QSpinBox;
class QStatusBar;
class QWidget;

namespace taper {

class MainWindow;

// The passive half of the main window: pointers to its actions, containers,
// spin boxes and result labels. The parameters' rows (name label, unit
// label, spin box) are made from the parameter table. The objects belong to
// the window's widget tree (the spacer to its layout); deleting the record
// frees none of them. Every object carries its member's name, or for a
// parameter's labels the name its table row gives, as its object name.
struct MainWindowForm {
    QAction* actionQuit = nullptr;
    QAction* actionAbout_Quorvane = nullptr;
    QWidget* centralWidget = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QGridLayout* gridLayout = nullptr;
    QGraphicsView* graph = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QGroupBox* groupBox = nullptr;  // "Numerics"
    QGridLayout* gridLayout_4 = nullptr;
    QSpinBox* segments = nullptr;
    QSpinBox* steps = nullptr;
    QGroupBox* groupBox1 = nullptr;  // "Results"
    QGridLayout* gridLayout_5 = nullptr;
    QLabel* result_length = nullptr;
    QLabel* result_diameter = nullptr;
    QLabel* result_angle = nullptr;
    QLabel* result_maxtemp = nullptr;
    QGroupBox* groupBox_2 = nullptr;  // "Taper parameters"
    QGridLayout* gridLayout_7 = nullptr;
    QSpinBox* r0 = nullptr;
    QDoubleSpinBox* x0 = nullptr;
    QDoubleSpinBox* L0 = nullptr;
    QDoubleSpinBox* L1 = nullptr;
    QDoubleSpinBox* L2 = nullptr;
    QDoubleSpinBox* L3 = nullptr;
    QDoubleSpinBox* L4 = nullptr;
    QSpacerItem* parameterSpacer = nullptr;
    QDoubleSpinBox* laserpower = nullptr;
    QSpinBox* w0 = nullptr;
    QDoubleSpinBox* L5 = nullptr;
    QGroupBox* groupBox_3 = nullptr;  // "Glass properties"
    QGridLayout* gridLayout_8 = nullptr;
    QDoubleSpinBox* absorption = nullptr;
    QDoubleSpinBox* A = nullptr;
    QDoubleSpinBox* B = nullptr;
    QDoubleSpinBox* T0 = nullptr;
    QDoubleSpinBox* blackness = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuHelp = nullptr;
    QStatusBar* statusBar = nullptr;

    // A parameter's row of the form, indexed like parameterTable. box is a
    // QSpinBox when the row takes whole numbers, else a QDoubleSpinBox; unit
    // is null when the row has no unit label.
    struct ParameterWidgets {
        QLabel* label = nullptr;
        QLabel* unit = nullptr;
        QAbstractSpinBox* box = nullptr;
    };
    std::array<ParameterWidgets, parameterCount> parameterRows{};

    // The captions above the four result labels, left to right.
    std::array<QLabel*, 4> resultCaptions{};

    // Builds every object and applies the texts. Called once, before the
    // window creates anything else; the spin boxes get their initial values
    // before anything is connected to them.
    void setupForm(MainWindow* window);
    // Applies every visible text through the translation function.
    void retranslateForm(MainWindow* window);

    // Connects every spin box's value change to slot, in the rows'
    // connection order.
    void connectParameterChanges(MainWindow* window, void (MainWindow::*slot)());

    // The spin boxes' values, in form units, indexed like parameterTable.
    FormValues values() const;
    // Sets every spin box to v, indexed like parameterTable, without any
    // value-change signal: the caller restarts the simulation once. Each
    // value must be one its box holds exactly (boxFault).
    void setValues(const FormValues& v);

private:
    void setupWindow(MainWindow* window);
    void createCentralWidget(MainWindow* window);
    void createNumerics();
    void createResults();
    void createTaperParameters();
    void createGlassProperties();
    void createParameterRows(FormGroup group, QGroupBox* box, QGridLayout* layout);
    void bindParameterBoxes();
    void createMenus(MainWindow* window);
};

// Why the spin box of parameterTable[index] cannot hold v as it is (a
// fraction in a whole-number box, more decimals than the box shows), or
// empty when it can. A box would round such a value silently.
std::string boxFault(int index, double v);

}  // namespace taper
