# Builds the Debian package and checks its name, contents, declared
# dependencies and description, that its programs carry no debugging
# symbols, and, where lintian is installed, that lintian finds nothing.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND cpack -G DEB -B "${OUT}" --config "${BUILD}/CPackConfig.cmake"
                WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${log}")
endif()
file(GLOB debs "${OUT}/*.deb")
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one .deb, found: ${debs}")
endif()

execute_process(COMMAND dpkg-deb -f "${debs}" Package Depends OUTPUT_VARIABLE fields)
if(NOT fields MATCHES "Package: kalden-send")
  message(FATAL_ERROR "wrong package name: ${fields}")
endif()
foreach(dep libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins)
  if(NOT fields MATCHES "${dep}")
    message(FATAL_ERROR "Depends lacks ${dep}: ${fields}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb -c "${debs}" OUTPUT_VARIABLE listing)
foreach(f usr/bin/kalden-send usr/bin/kalden usr/share/applications/kalden-send.desktop
          usr/share/icons/hicolor/128x128/apps/kalden-send.png
          usr/share/man/man1/kalden.1.gz usr/share/man/man1/kalden-send.1.gz
          usr/share/doc/kalden-send/copyright usr/share/doc/kalden-send/changelog.gz
          usr/share/doc/kalden-send/ru/guide.md)
  if(NOT listing MATCHES "${f}")
    message(FATAL_ERROR "package lacks ${f}")
  endif()
endforeach()

# The description has a body below its summary line.
execute_process(COMMAND dpkg-deb -f "${debs}" Description OUTPUT_VARIABLE description)
string(REGEX MATCHALL "\n [^\n]+" body "${description}")
list(LENGTH body lines)
if(lines LESS 3)
  message(FATAL_ERROR "the description has no extended text: ${description}")
endif()

set(tree "${OUT}/tree")
execute_process(COMMAND dpkg-deb -x "${debs}" "${tree}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed")
endif()
# serve's unit runs the packaged kalden.
file(STRINGS "${tree}/usr/lib/systemd/system/kalden-serve@.service" exec REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=/usr/bin/kalden serve --config /etc/kalden/serve/%i.conf")
  message(FATAL_ERROR "the packaged kalden-serve@.service runs: ${exec}")
endif()
# kalden's part, where the packaged kalden finds it.
include(${CMAKE_CURRENT_LIST_DIR}/part.cmake)
kalden_part_in("${tree}" "usr/" part)

# The project's own licence, the one of the top folder's LICENSE, and the
# contact that the package's fields give.
file(READ "${tree}/usr/share/doc/kalden-send/copyright" copyright)
if(NOT copyright MATCHES "\nLicense: Expat\n" OR copyright MATCHES "proprietary|All rights reserved")
  message(FATAL_ERROR "the copyright file does not give the MIT (Expat) licence:\n${copyright}")
endif()
execute_process(COMMAND dpkg-deb -f "${debs}" Maintainer OUTPUT_VARIABLE maintainer)
string(STRIP "${maintainer}" maintainer)
if(NOT copyright MATCHES "Upstream-Contact: ${maintainer}\n")
  message(FATAL_ERROR "the copyright file's contact is not the package's maintainer, ${maintainer}")
endif()
# Stripped: no symbol table and no debugging sections (readelf comes with
# the compiler's binutils).
foreach(f usr/bin/kalden-send usr/bin/kalden ${part})
  execute_process(COMMAND readelf -S -W "${tree}/${f}" OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR sections MATCHES "\\.symtab|\\.debug_")
    message(FATAL_ERROR "${f} is not stripped")
  endif()
endforeach()

find_program(LINTIAN lintian)
if(LINTIAN)
  execute_process(COMMAND ${LINTIAN} --fail-on error,warning "${debs}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian finds fault with the package:\n${report}")
  endif()
else()
  message(STATUS "lintian is not installed: the package is not checked by it")
endif()
