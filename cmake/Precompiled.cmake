# Precompiled headers for the Qt-heavy targets.
#
# Parsing Qt's, nlohmann-json's and the standard library's headers is most of
# a compile in src/cli, src/ui, src/plot and the window's and taper-sim's
# tests (2 to 3.5 s of each file's 5 to 11 s). Each group below parses them
# once. The lists hold system headers only, so an edit of ours never rebuilds
# a precompiled header.
#
# Targets that share one precompiled header (REUSE_FROM) must be compiled with
# the same definitions: g++ (-Winvalid-pch with -Werror) and clang refuse a
# header made under other macros, so a mismatch fails the build loudly.
#
# TAPER_PCH=OFF compiles every file on its own includes alone; the tsan
# preset builds that way, so a missing #include still shows.
option(TAPER_PCH "Precompile the Qt, nlohmann-json and standard headers of the Qt-heavy targets" ON)

if(TAPER_PCH AND TAPER_CCACHE)
    # ccache caches files compiled against a precompiled header only when
    # told that its macros and __TIME__ do not matter here.
    # clang stamps a header's time into it, which a cached copy would fail.
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros
        ${TAPER_CCACHE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
    endif()
endif()

set(TAPER_PCH_STD
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <functional> <memory>
    <optional> <span> <stdexcept> <string> <string_view> <utility> <vector>)
set(TAPER_PCH_QT_CORE
    <QByteArray> <QCoreApplication> <QFile> <QFileInfo> <QObject> <QSize> <QString>
    <QStringList> <QThread> <QTimer>)
set(TAPER_PCH_QT_CHARTS <QChart> <QLineSeries> <QPen> <QValueAxis>)
set(TAPER_PCH_QT_WIDGETS
    <QAction> <QDialog> <QDoubleSpinBox> <QFileDialog> <QGridLayout> <QHBoxLayout>
    <QLabel> <QMenu> <QMenuBar> <QMessageBox> <QPushButton> <QVBoxLayout>)
set(TAPER_PCH_QT_TEST <QtTest> <QTemporaryDir>)

# taper_precompile(target HEADERS...): the target's own precompiled header.
function(taper_precompile target)
    if(TAPER_PCH)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# taper_precompile_like(owner targets...): the targets compile against the
# owner's precompiled header (same definitions required, see above).
function(taper_precompile_like owner)
    if(TAPER_PCH)
        foreach(target ${ARGN})
            target_precompile_headers(${target} REUSE_FROM ${owner})
        endforeach()
    endif()
endfunction()
