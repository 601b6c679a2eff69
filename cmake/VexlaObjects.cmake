# The library's layers and what each may include.  A layer compiles against an
# include view of its own: a directory in the build tree that holds symlinks
# to its own folder and to the folders below it, and nothing else, so that
# `#include "engine/internal.h"` from audio/ (a layering slip) fails to
# compile.  The public headers (include/vexla/) are the contract every layer
# shares: each layer sees them as a program that uses the installed library
# does (`#include "vexla.h"`), through the interface target vexla_headers.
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
  target_link_libraries(${name} PUBLIC vexla_headers)
  if("platform" IN_LIST VEXLA_LAYER_USES_${layer})
    target_link_libraries(${name} PUBLIC vexlaplat_headers)
  endif()
endfunction()

# The programs and the writer have include views of their own, as the
# layers have: each sees its own folder and what is given, and the public
# headers and the platform headers through the targets it links
# (vexla_headers, vexlaplat_headers), never the whole tree.
# vexla_program_view(TARGET SCOPE PATH...): makes the view of TARGET (folders
# or single headers, relative to the source tree, e.g. tools/writer or a
# library header made for programs) and adds it to the target's include
# directories with SCOPE (PUBLIC for a library whose users include its
# header by the same path).
function(vexla_program_view target scope)
  set(view ${PROJECT_BINARY_DIR}/include-views/programs/${target})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(path ${ARGN})
    get_filename_component(parent ${view}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${view}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${view}>)
endfunction()
