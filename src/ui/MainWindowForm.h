#pragma once

#include "sim/SimulationParameters.h"

#include <array>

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

// The passive half of the main window: one pointer per action, widget,
// layout and spacer, in creation order. The objects belong to the window's
// widget tree (the spacer to its layout); deleting the record frees none of
// them. Each object's name equals its member's name, which the by-name
// connection of the two actions relies on.
struct MainWindowForm {
    QAction* actionQuit;
    QAction* actionAbout_Quorvane;
    QWidget* centralWidget;
    QGridLayout* gridLayout_2;
    QGridLayout* gridLayout;
    QGraphicsView* graph;
    QGridLayout* gridLayout_3;
    QGroupBox* groupBox;
    QGridLayout* gridLayout_4;
    QLabel* label_3;
    QLabel* label_4;
    QSpinBox* segments;
    QSpinBox* steps;
    QGroupBox* groupBox1;
    QGridLayout* gridLayout_5;
    QLabel* label_5;
    QLabel* label_7;
    QLabel* result_length;
    QLabel* result_diameter;
    QLabel* label_6;
    QLabel* result_angle;
    QLabel* label_33;
    QLabel* result_maxtemp;
    QGroupBox* groupBox_2;
    QGridLayout* gridLayout_7;
    QLabel* label;
    QSpinBox* r0;
    QLabel* label_2;
    QDoubleSpinBox* x0;
    QLabel* label_8;
    QDoubleSpinBox* L0;
    QLabel* label_9;
    QDoubleSpinBox* L1;
    QLabel* label_10;
    QLabel* label_11;
    QLabel* label_12;
    QDoubleSpinBox* L2;
    QDoubleSpinBox* L3;
    QDoubleSpinBox* L4;
    QSpacerItem* parameterSpacer;
    QLabel* label_13;
    QDoubleSpinBox* laserpower;
    QLabel* label_14;
    QLabel* label_15;
    QLabel* label_16;
    QLabel* label_17;
    QLabel* label_18;
    QLabel* label_19;
    QLabel* label_20;
    QLabel* label_21;
    QLabel* label_22;
    QSpinBox* w0;
    QLabel* label_35;
    QLabel* label_36;
    QDoubleSpinBox* L5;
    QLabel* label_37;
    QGroupBox* groupBox_3;
    QGridLayout* gridLayout_8;
    QLabel* label_23;
    QLabel* label_24;
    QLabel* label_26;
    QLabel* label_27;
    QLabel* label_28;
    QLabel* label_29;
    QLabel* label_30;
    QDoubleSpinBox* absorption;
    QDoubleSpinBox* A;
    QDoubleSpinBox* B;
    QDoubleSpinBox* T0;
    QLabel* label_25;
    QLabel* label_31;
    QDoubleSpinBox* blackness;
    QLabel* label_32;
    QMenuBar* menuBar;
    QMenu* menuFile;
    QMenu* menuHelp;
    QStatusBar* statusBar;

    // The 17 spin boxes above once more, indexed like parameterTable
    // (QSpinBox for integer parameters, QDoubleSpinBox for the others).
    std::array<QAbstractSpinBox*, parameterCount> parameterBoxes{};

    // Builds every object, applies the texts, wires each spin box's value
    // change to window->params_updated() and connects the actions' slots by
    // name. Called once, before the window creates anything else; the spin
    // boxes get their initial values before any connection exists, so
    // building calls params_updated() no times.
    void setupForm(MainWindow* window);
    // Applies every visible text through the translation function.
    void retranslateForm(MainWindow* window);
};

} // namespace taper
