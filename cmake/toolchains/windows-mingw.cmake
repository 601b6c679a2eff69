# Cross-builds for Windows (for the processor that the including file,
# windows-i686.cmake or windows-x86_64.cmake, names) with Debian's MinGW-w64
# compilers of the POSIX thread model (std::thread and std::mutex need it), the C and C++ runtimes
# linked into each program and library (-static), so that a folder of our
# own files runs on a Windows machine as it is.
set(CMAKE_SYSTEM_NAME Windows)
set(VEXLA_MINGW_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXLA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXLA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXLA_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VEXLA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs get the stack they have on Linux (8 MiB; Windows gives 1 MiB).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--stack,8388608")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
