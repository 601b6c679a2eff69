# Warnings and sanitizer flags shared by every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)
endif()

set(VEXLA_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(VEXLA_SANITIZE)
  add_compile_options(-fsanitize=${VEXLA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VEXLA_SANITIZE})
endif()

# Internal code is hidden; exported entry points say so themselves.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# With the fuzzers, all code carries the coverage instrumentation that guides
# them (the fuzz targets themselves add the fuzzer's main).
if(VEXLA_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
