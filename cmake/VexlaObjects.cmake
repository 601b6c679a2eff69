# vexla_object_library(NAME sources...): one subsystem's part of libvexla
# (an empty interface library while the subsystem has no sources yet).
function(vexla_object_library name)
  if(NOT ARGN)
    add_library(${name} INTERFACE)
    return()
  endif()
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/engine
                                            ${PROJECT_SOURCE_DIR}/display)
  target_compile_definitions(${name} PRIVATE VEXLA_BUILDING_LIBRARY)
  target_link_libraries(${name} PUBLIC vexlaplat_headers)
endfunction()
