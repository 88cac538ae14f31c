# Precompiled headers shared by every target of the project.
#
# Four small host targets each compile one precompiled header, and every
# other target reuses the one that fits what it links:
#   quorin_pch_engine        Qt Core and the standard library, for the
#                            libraries outside the widget folders that reach Qt;
#   quorin_pch_widgets       also Qt Gui and Qt Widgets, for the libraries of
#                            gui/, app/ and the ui/ folders that reach Qt Widgets;
#   quorin_pch_tests,        the same two with GoogleTest, for the test
#   quorin_pch_widget_tests  programs, with their compile options.
# A host's definitions are a subset of its users' (GCC refuses a precompiled
# header made with a definition its user lacks), and its headers are on its
# users' include paths.
# A Qt widget translation unit spends most of its time parsing these headers;
# read from a precompiled header instead it compiles in about 60 % of the time.
# The headers are only parsed ahead: what a target links is unchanged, so the
# layer rules still hold by their links.

set(QUORIN_PCH_STANDARD
  <algorithm> <array> <atomic> <cmath> <complex> <cstdint> <cstdio> <cstdlib>
  <cstring> <functional> <limits> <map> <memory> <new> <string> <utility> <vector>)
set(QUORIN_PCH_QT_CORE
  <QByteArray> <QDir> <QFile> <QFileInfo> <QList> <QObject> <QPoint> <QRect>
  <QSettings> <QString> <QStringList> <QTimer>)
set(QUORIN_PCH_QT_WIDGETS
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox>
  <QGridLayout> <QGroupBox> <QHBoxLayout> <QImage> <QLabel> <QLineEdit> <QMenu>
  <QMessageBox> <QMouseEvent> <QPainter> <QPushButton> <QRadioButton>
  <QVBoxLayout> <QWidget>)

function(quorin_add_pch_host name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaderHost.cpp)
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorin_options)
  target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

function(quorin_add_pch_hosts)
  quorin_add_pch_host(quorin_pch_engine
    HEADERS ${QUORIN_PCH_STANDARD} ${QUORIN_PCH_QT_CORE}
    LIBS Qt6::Core)
  quorin_add_pch_host(quorin_pch_widgets
    HEADERS ${QUORIN_PCH_STANDARD} ${QUORIN_PCH_QT_CORE} ${QUORIN_PCH_QT_WIDGETS}
    LIBS Qt6::Widgets)
  if(QUORIN_BUILD_TESTS)
    # The test programs' own options (see tests/CMakeLists.txt).
    set(test_options "")
    if(QUORIN_SANITIZE)
      set(test_options -O0)
    endif()
    quorin_add_pch_host(quorin_pch_tests
      HEADERS <gtest/gtest.h> ${QUORIN_PCH_STANDARD} ${QUORIN_PCH_QT_CORE}
      LIBS Qt6::Core GTest::gtest
      OPTIONS ${test_options})
    quorin_add_pch_host(quorin_pch_widget_tests
      HEADERS <gtest/gtest.h> ${QUORIN_PCH_STANDARD} ${QUORIN_PCH_QT_CORE} ${QUORIN_PCH_QT_WIDGETS}
      LIBS Qt6::Widgets GTest::gtest
      OPTIONS ${test_options})
    set_target_properties(quorin_pch_tests quorin_pch_widget_tests PROPERTIES QUORIN_TEST_SOURCES ON)
    if(NOT QUORIN_SANITIZE)
      set_target_properties(quorin_pch_tests quorin_pch_widget_tests PROPERTIES QUORIN_OPTIMIZE -O0)
    endif()
  endif()
endfunction()

# What a target reaches through its links, ours followed recursively:
# "widgets", "core" or "" for Qt, and whether GoogleTest is among them.
function(quorin_pch_reach target out_qt out_gtest)
  get_property(known GLOBAL PROPERTY QUORIN_PCH_REACH_${target} SET)
  if(known)
    get_property(reach GLOBAL PROPERTY QUORIN_PCH_REACH_${target})
  else()
    set_property(GLOBAL PROPERTY QUORIN_PCH_REACH_${target} "")
    set(qt "")
    set(gtest FALSE)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      if(link MATCHES "^Qt6::(Widgets|OpenGLWidgets|PrintSupport)$")
        set(qt widgets)
      elseif(link MATCHES "^Qt6::" AND NOT qt)
        set(qt core)
      elseif(link MATCHES "^GTest::")
        set(gtest TRUE)
      elseif(link MATCHES "^quorin_" AND TARGET ${link})
        quorin_pch_reach(${link} link_qt link_gtest)
        if(link_qt STREQUAL "widgets" OR (link_qt AND NOT qt))
          set(qt ${link_qt})
        endif()
        if(link_gtest)
          set(gtest TRUE)
        endif()
      endif()
    endforeach()
    set(reach "${qt};${gtest}")
    set_property(GLOBAL PROPERTY QUORIN_PCH_REACH_${target} "${reach}")
  endif()
  list(GET reach 0 qt)
  list(GET reach 1 gtest)
  set(${out_qt} "${qt}" PARENT_SCOPE)
  set(${out_gtest} "${gtest}" PARENT_SCOPE)
endfunction()

# The host whose header a target reuses: one whose headers the target's own
# include paths reach and whose definitions it has, so that the header also
# compiles as text if the compiler should refuse the precompiled form. Empty
# for targets that compile no C++ of ours or have a header of their own.
function(quorin_pch_host_of target out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  if(target MATCHES "^quorin_pch_")
    return()
  endif()
  get_target_property(own ${target} PRECOMPILE_HEADERS)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(own OR reused)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cxx|cc)$")
  if(NOT sources)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
  if(folder MATCHES "^bench(/|$)")
    return()
  endif()
  quorin_pch_reach(${target} qt gtest)
  if(gtest AND TARGET quorin_pch_tests)
    if(qt STREQUAL "widgets")
      set(${out} quorin_pch_widget_tests PARENT_SCOPE)
    elseif(qt)
      set(${out} quorin_pch_tests PARENT_SCOPE)
    endif()
  elseif(qt STREQUAL "widgets" AND (folder MATCHES "^(gui|app)(/|$)" OR folder MATCHES "(^|/)ui(/|$)"))
    set(${out} quorin_pch_widgets PARENT_SCOPE)
  elseif(qt)
    set(${out} quorin_pch_engine PARENT_SCOPE)
  endif()
endfunction()

function(quorin_reuse_pch_in_directory dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    quorin_pch_host_of(${target} host)
    if(host)
      target_precompile_headers(${target} REUSE_FROM ${host})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    quorin_reuse_pch_in_directory(${subdirectory})
  endforeach()
endfunction()

# Called once every target of the project is declared.
function(quorin_precompile_headers)
  if(NOT QUORIN_PRECOMPILED_HEADERS)
    return()
  endif()
  quorin_add_pch_hosts()
  quorin_reuse_pch_in_directory(${PROJECT_SOURCE_DIR})
endfunction()
