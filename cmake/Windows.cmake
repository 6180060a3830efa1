# The Windows build: cross-built with mingw-w64 (cmake/mingw-w64.cmake) and
# tested under Wine. Every ctest run gets a Wine prefix of its own in a
# temporary folder (tests/wine/prefix.sh, a ctest fixture), and each test
# program runs in it through tests/wine/run.sh.

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

set(KALDEN_WINE_RUN "${PROJECT_SOURCE_DIR}/tests/wine/run.sh")
set(KALDEN_WINE_STATE "${CMAKE_BINARY_DIR}/wine-prefix.path")
set(CMAKE_CROSSCOMPILING_EMULATOR "${KALDEN_WINE_RUN}")

# Where the DLLs the programs load live: Qt's bin folder, the mingw run
# time (libstdc++, libgcc_s, winpthread) and libmosquitto's bin folder when
# serve has MQTT (cli/CMakeLists.txt).
get_target_property(_qt_core Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT _qt_core)
  get_target_property(_qt_core Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(KALDEN_QT_BIN "${_qt_core}" DIRECTORY)
set(KALDEN_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(_path "${_path}" REALPATH)
  if(NOT EXISTS "${_path}")
    message(FATAL_ERROR "The mingw run time ${dll} was not found")
  endif()
  list(APPEND KALDEN_RUNTIME_DLLS "${_path}")
endforeach()
set(_folders "${KALDEN_QT_BIN}")
foreach(dll IN LISTS KALDEN_RUNTIME_DLLS)
  get_filename_component(_dir "${dll}" DIRECTORY)
  list(APPEND _folders "${_dir}")
endforeach()
if(KALDEN_MOSQUITTO_MINGW AND EXISTS "${KALDEN_MOSQUITTO_MINGW}/bin")
  list(APPEND _folders "${KALDEN_MOSQUITTO_MINGW}/bin")
endif()
list(REMOVE_DUPLICATES _folders)
string(REPLACE ";" ":" KALDEN_WINEPATH "${_folders}")

# The environment of a test under Wine, as a ctest ENVIRONMENT list.
set(KALDEN_WINE_ENV "KALDEN_WINE_STATE=${KALDEN_WINE_STATE};KALDEN_WINEPATH=${KALDEN_WINEPATH}")

# kalden_wine_test(NAME): the test runs in the run's prefix.
function(kalden_wine_test name)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${KALDEN_WINE_ENV})
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED wine_prefix)
endfunction()
