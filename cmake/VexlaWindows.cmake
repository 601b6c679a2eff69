# The Windows build: programs, libraries and tests in one folder (bin/), so
# that each program finds the libraries it needs beside it, as it will in
# the folder handed to a Windows user.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
# Installed, the programs sit beside their libraries too.
set(CMAKE_INSTALL_BINDIR .)
# Windows' own libraries that the platform layer stands on.
set(VEXLA_WINDOWS_SYSTEM_LIBS user32 gdi32 winmm)

# vexla_exports_def(MAP DEF [FORWARD_TO module]): the module-definition file
# DEF that exports the names of the ELF version script MAP (its global
# names), for the Windows linker; with FORWARD_TO each name is forwarded to
# the same name of that module.
function(vexla_exports_def map def)
  cmake_parse_arguments(ARG "" "FORWARD_TO" "" ${ARGN})
  file(READ ${map} text)
  string(REGEX REPLACE "/\\*[^*]*\\*/" "" text "${text}")
  string(REGEX MATCH "global:([^}]*)local:" globals "${text}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" names "${CMAKE_MATCH_1}")
  set(out "EXPORTS\n")
  foreach(name ${names})
    if(ARG_FORWARD_TO)
      string(APPEND out "  ${name}=${ARG_FORWARD_TO}.${name}\n")
    else()
      string(APPEND out "  ${name}\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${def} CONTENT "${out}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${map})
endfunction()

# GoogleTest from Debian's sources, built with the project (its targets
# carry their GTest:: names).
if(VEXLA_BUILD_TESTS AND NOT TARGET GTest::gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# The tests run under Wine, all of one run in the prefix PREFIX (beside the
# build folders of both architectures).
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(VEXLA_WINE_PREFIX ${PROJECT_BINARY_DIR}/../wine CACHE PATH "The Wine prefix the tests run in")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/wine.sh ${VEXLA_WINE_PREFIX})
endif()
