# Installs the build into a staging folder and checks that the executables,
# the desktop entry, the icon, the manual pages, the Russian user's guide,
# the pages of docs/ the manual page sends readers to, serve's systemd unit,
# its group and its sample configuration land in the standard places.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${STAGE}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

foreach(f bin/kalden-send bin/kalden share/applications/kalden-send.desktop
          share/icons/hicolor/128x128/apps/kalden-send.png
          share/man/man1/kalden.1.gz share/man/man1/kalden-send.1.gz
          share/doc/kalden-send/ru/guide.md lib/systemd/system/kalden-serve@.service
          lib/sysusers.d/kalden-send.conf share/doc/kalden-send/examples/COM5.conf
          share/doc/kalden-send/serve.md share/doc/kalden-send/mqtt.md share/doc/kalden-send/install.md
          share/doc/kalden-send/serial-ports.md share/doc/kalden-send/send-log.md)
  if(NOT EXISTS "${STAGE}/${f}")
    message(FATAL_ERROR "missing after install: ${f}")
  endif()
endforeach()
# serve's unit runs the kalden of this install.
file(STRINGS "${STAGE}/lib/systemd/system/kalden-serve@.service" exec REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=${STAGE}/bin/kalden serve --config /etc/kalden/serve/%i.conf --socket-group kalden")
  message(FATAL_ERROR "the installed kalden-serve@.service runs: ${exec}")
endif()
foreach(f bin/kalden-send bin/kalden)
  file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${STAGE}/${f}" RESOLVED_DEPENDENCIES_VAR deps
       UNRESOLVED_DEPENDENCIES_VAR missing)
  if(missing)
    message(FATAL_ERROR "${f} needs libraries that are not found: ${missing}")
  endif()
endforeach()

# kalden's part (serve and the board window) in the library folder, where
# the installed kalden finds it.
include(${CMAKE_CURRENT_LIST_DIR}/part.cmake)
kalden_part_in("${STAGE}" "" part)
file(GET_RUNTIME_DEPENDENCIES MODULES "${STAGE}/${part}" RESOLVED_DEPENDENCIES_VAR deps
     UNRESOLVED_DEPENDENCIES_VAR missing)
if(missing)
  message(FATAL_ERROR "${part} needs libraries that are not found: ${missing}")
endif()

# Nothing of the tests or benchmarks is installed.
file(GLOB_RECURSE installed RELATIVE "${STAGE}" "${STAGE}/*")
foreach(f ${installed})
  if(f MATCHES "tst_|bench_|demo")
    message(FATAL_ERROR "installed a test or benchmark file: ${f}")
  endif()
endforeach()

find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} "${STAGE}/share/applications/kalden-send.desktop"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "desktop entry does not validate")
  endif()
endif()

execute_process(COMMAND file "${STAGE}/share/icons/hicolor/128x128/apps/kalden-send.png"
                OUTPUT_VARIABLE kind)
if(kind AND NOT kind MATCHES "128 x 128")
  message(FATAL_ERROR "icon is not 128 x 128: ${kind}")
endif()
