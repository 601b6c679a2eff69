# The library's layers and what each may include.  A layer compiles against an
# include view of its own: a directory in the build tree that holds symlinks
# to its own folder and to the folders below it, and nothing else, so that
# `#include "engine/internal.h"` from audio/ (a layering slip) fails to
# compile.  The public header engine/vexla.h is the contract every layer
# shares; a view that may not see engine/ sees that one file.
set(VEXLA_LAYER_USES_platform "")
set(VEXLA_LAYER_USES_common "")
set(VEXLA_LAYER_USES_video common platform)
set(VEXLA_LAYER_USES_audio video common platform)
set(VEXLA_LAYER_USES_engine audio video common platform)
set(VEXLA_LAYER_USES_display engine video common platform)

# vexla_include_view(LAYER OUT): makes the include view of LAYER (afresh at
# every configure, so that a folder taken out of the list disappears) and
# sets OUT to its directory.
function(vexla_include_view layer out)
  if(NOT DEFINED VEXLA_LAYER_USES_${layer})
    message(FATAL_ERROR "vexla_include_view: no layer named ${layer}")
  endif()
  set(view ${PROJECT_BINARY_DIR}/include-views/${layer})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${layer} ${VEXLA_LAYER_USES_${layer}})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  if(NOT layer STREQUAL "platform" AND NOT EXISTS ${view}/engine)
    file(MAKE_DIRECTORY ${view}/engine)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/engine/vexla.h ${view}/engine/vexla.h SYMBOLIC)
  endif()
  # The public headers include each other by their installed names (one
  # folder, include/vexla/), so vexla.h is also found by that name.
  if(NOT layer STREQUAL "platform")
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/engine/vexla.h ${view}/vexla.h SYMBOLIC)
  endif()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# vexla_object_library(NAME sources...): one layer's part of libvexla, named
# vexla_<layer> (an empty interface library while the layer has no sources
# yet).  It compiles against its layer's include view only.
function(vexla_object_library name)
  if(NOT ARGN)
    add_library(${name} INTERFACE)
    return()
  endif()
  string(REGEX REPLACE "^vexla_" "" layer ${name})
  vexla_include_view(${layer} view)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE ${view})
  target_compile_definitions(${name} PRIVATE VEXLA_BUILDING_LIBRARY)
  if("platform" IN_LIST VEXLA_LAYER_USES_${layer})
    target_link_libraries(${name} PUBLIC vexlaplat_headers)
  endif()
endfunction()
