# Precompiled headers: the third-party and standard headers nearly every file
# of a target includes, parsed once per target instead of once per unity
# batch. Only headers from outside the tree: a header of ours in here would
# rebuild every file whenever it changed. A precompiled header is included
# ahead of every file, so it would hide a missing include; the
# standalone_check target (top-level CMakeLists.txt) compiles each file
# without one, and CI builds it.
#
# Off unless asked for: with the header included ahead of every file, GCC
# 12 inlines the standard string code differently and reports -Warray-bounds
# false positives in test helpers that a build without it does not see, so
# the warning-free build is the one without. ccache, besides, caches no
# compile that reads a precompiled header unless told to (sloppiness
# pch_defines,time_macros).
option(VELTRANA_PCH "Precompile the heavy shared headers (JSON, Qt, GoogleTest)" OFF)

# The standard and JSON headers the engine's interfaces bring into the Qt
# targets with them.
set(VELTRANA_PCH_ENGINE
  <algorithm> <array> <cmath> <cstdint> <cstring> <filesystem> <functional> <map> <memory> <optional>
  <span> <string> <string_view> <utility> <variant> <vector> <nlohmann/json.hpp>)
set(VELTRANA_PCH_QTCORE ${VELTRANA_PCH_ENGINE}
  <QDateTime> <QDir> <QFile> <QFileInfo> <QFuture> <QList> <QLocale> <QObject> <QSettings> <QString>
  <QStringList> <QVariant> <QtConcurrent/QtConcurrentRun>)
set(VELTRANA_PCH_WIDGETS ${VELTRANA_PCH_QTCORE}
  <QApplication> <QComboBox> <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit> <QMenu> <QPainter>
  <QPainterPath> <QPushButton> <QScrollArea> <QStackedWidget> <QStyle> <QTableView> <QToolButton>
  <QVBoxLayout> <QWidget>)
set(VELTRANA_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# veltrana_precompile(<ENGINE|QTCORE|WIDGETS> [GTEST] targets...): the layer's
# headers (and GoogleTest's) for each target named that exists.
function(veltrana_precompile layer)
  if(NOT VELTRANA_PCH)
    return()
  endif()
  set(headers ${VELTRANA_PCH_${layer}})
  set(targets ${ARGN})
  if("GTEST" IN_LIST targets)
    list(REMOVE_ITEM targets GTEST)
    list(APPEND headers ${VELTRANA_PCH_GTEST})
  endif()
  foreach(target ${targets})
    if(TARGET ${target})
      target_precompile_headers(${target} PRIVATE ${headers})
    endif()
  endforeach()
endfunction()
