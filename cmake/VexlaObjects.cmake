# vexla_object_library(NAME sources...): one subsystem's part of libvexla.
function(vexla_object_library name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/engine
                                            ${PROJECT_SOURCE_DIR}/display)
  target_compile_definitions(${name} PRIVATE VEXLA_BUILDING_LIBRARY)
  target_link_libraries(${name} PUBLIC vexlaplat)
endfunction()
