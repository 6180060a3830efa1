# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads,
# which std::thread and Qt need), the tests running through Wine.
#
# KALDEN_QT_MINGW (a cache variable or the environment) names a Qt built for
# this target; its packages are then found there, its tools on the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

if(NOT KALDEN_QT_MINGW AND DEFINED ENV{KALDEN_QT_MINGW})
  set(KALDEN_QT_MINGW "$ENV{KALDEN_QT_MINGW}")
endif()
# try_compile projects see the toolchain file again, not the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KALDEN_QT_MINGW)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
if(KALDEN_QT_MINGW)
  list(APPEND CMAKE_FIND_ROOT_PATH "${KALDEN_QT_MINGW}")
  set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine (moc, rcc, uic)")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KALDEN_WINE NAMES wine)
if(KALDEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KALDEN_WINE}")
endif()
