# Checks the systemd unit template with systemd-analyze verify, which
# reports unknown keys, bad values and a command that is not there, and
# with systemd-analyze security, whose exposure it keeps low. The
# unit is made as the build makes it, with the built kalden standing in for
# the installed one. Prints "SKIP:" (the test is then skipped) where
# systemd-analyze is missing or cannot run here.
find_program(ANALYZE systemd-analyze)
if(NOT ANALYZE)
  message("SKIP: systemd-analyze is not installed")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# A unit that cannot fail tells whether verify runs in this container.
file(WRITE "${WORK}/probe.service" "[Service]\nExecStart=${KALDEN}\n")
execute_process(COMMAND ${ANALYZE} verify --man=no "${WORK}/probe.service"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR err)
  message("SKIP: systemd-analyze verify cannot run here: ${err}")
  return()
endif()

get_filename_component(KALDEN_BINDIR "${KALDEN}" DIRECTORY)
configure_file("${UNIT}" "${WORK}/kalden-serve@.service" @ONLY)
execute_process(COMMAND ${ANALYZE} verify --man=no "${WORK}/kalden-serve@.service"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# Unknown keys are only warned about: any word from verify is a fault.
if(NOT rc EQUAL 0 OR err OR out)
  message(FATAL_ERROR "systemd-analyze verify kalden-serve@.service (${rc}):\n${out}${err}")
endif()

file(READ "${WORK}/kalden-serve@.service" unit)
# Each instance its own user and folders; the serial adapters reachable
# (PrivateDevices= would hide them all, and only pseudo-terminals, which
# tests use, would stay).
foreach(line "ExecStart=${KALDEN_BINDIR}/kalden serve --config /etc/kalden/serve/%i.conf --socket-group kalden"
             "User=kalden-%i" "Group=kalden" "SupplementaryGroups=dialout" "StateDirectory=kalden/%i"
             "RuntimeDirectory=kalden/%i" "RuntimeDirectoryMode=0750" "Restart=on-failure"
             "DevicePolicy=closed" "DeviceAllow=char-ttyS rw" "DeviceAllow=char-ttyUSB rw"
             "DeviceAllow=char-ttyACM rw")
  string(FIND "${unit}" "\n${line}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "kalden-serve@.service lacks ${line}")
  endif()
endforeach()
foreach(key PrivateDevices ProtectProc ProcSubset)
  if(unit MATCHES "\n${key}=")
    message(FATAL_ERROR "kalden-serve@.service sets ${key}=, which hides what serve needs")
  endif()
endforeach()

# How much the service could do were it taken over, as systemd rates it
# (0 to 10, lower is better).
execute_process(COMMAND ${ANALYZE} security --offline=yes --no-pager "${WORK}/kalden-serve@.service"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCH "Overall exposure level for [^:]*: ([0-9]+\\.[0-9]+)" overall "${out}")
if(NOT overall)
  message(FATAL_ERROR "systemd-analyze security gave no exposure (${rc}):\n${out}${err}")
endif()
if(CMAKE_MATCH_1 GREATER 3.5)
  message(FATAL_ERROR "kalden-serve@.service is exposed ${CMAKE_MATCH_1} (at most 3.5):\n${out}")
endif()
message(STATUS "kalden-serve@.service: exposure ${CMAKE_MATCH_1}")
