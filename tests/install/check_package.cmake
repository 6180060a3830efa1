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

# Small, as docs/install.md says (about 880 KB from a Release build): a
# bound that an optimised build keeps, which a library or a file packed by
# mistake would break. A debug or sanitizer build is larger by its nature.
load_cache("${BUILD}" READ_WITH_PREFIX cache_ CMAKE_BUILD_TYPE KALDEN_SANITIZE)
if(cache_CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT cache_KALDEN_SANITIZE)
  file(SIZE "${debs}" bytes)
  if(bytes GREATER 1048576)
    message(FATAL_ERROR "the package is ${bytes} bytes, more than 1 MiB")
  endif()
  message(STATUS "the package is ${bytes} bytes")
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
          usr/share/doc/kalden-send/ru/guide.md usr/share/doc/kalden-send/serve.md
          usr/share/doc/kalden-send/mqtt.md usr/lib/sysusers.d/kalden-send.conf)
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
if(NOT exec STREQUAL "ExecStart=/usr/bin/kalden serve --config /etc/kalden/serve/%i.conf --socket-group kalden")
  message(FATAL_ERROR "the packaged kalden-serve@.service runs: ${exec}")
endif()
# The configuration step, in a tree of its own (dpkg's DPKG_ROOT): it
# makes the group whose members may connect to serve's socket, and moves
# the state of an older service, one folder for every instance, into each
# instance's own folder, where the unit now keeps it; a second run changes
# nothing. Only root may give the old folder back to root.
execute_process(COMMAND dpkg-deb -e "${debs}" "${OUT}/control" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS "${OUT}/control/postinst")
  message(FATAL_ERROR "the package has no postinst")
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  set(root "${OUT}/root")
  set(old "${root}/var/lib/private/kalden")
  file(MAKE_DIRECTORY "${root}/etc" "${old}" "${root}/run/private/kalden")
  file(COPY "${tree}/usr/lib" DESTINATION "${root}/usr")
  file(WRITE "${root}/etc/passwd" "root:x:0:0:root:/root:/bin/sh\n")
  file(WRITE "${root}/etc/group" "root:x:0:\n")
  file(WRITE "${old}/COM5.state" "FF D3 02 00 78 00 FA FD\n")
  file(WRITE "${old}/COM3.state" "FF D0 01 00 05 00 FA FD\n")
  file(WRITE "${old}/send.log" "a line\n")
  file(CREATE_LINK private/kalden "${root}/var/lib/kalden" SYMBOLIC)
  file(CREATE_LINK private/kalden "${root}/run/kalden" SYMBOLIC)
  foreach(run 1 2)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DPKG_ROOT=${root} sh "${OUT}/control/postinst" configure
                    RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "postinst configure (run ${run}) failed: ${said}")
    endif()
    if(IS_SYMLINK "${root}/var/lib/kalden" OR NOT IS_DIRECTORY "${root}/var/lib/kalden"
       OR EXISTS "${root}/run/kalden" OR EXISTS "${root}/run/private/kalden")
      message(FATAL_ERROR "postinst left the older service's folders in the way")
    endif()
    file(READ "${old}/COM5/COM5.state" com5)
    file(READ "${old}/COM3/COM3.state" com3)
    if(NOT com5 STREQUAL "FF D3 02 00 78 00 FA FD\n" OR NOT com3 STREQUAL "FF D0 01 00 05 00 FA FD\n"
       OR EXISTS "${old}/COM5.state" OR NOT EXISTS "${old}/send.log")
      message(FATAL_ERROR "postinst did not move each line's state into its folder")
    endif()
  endforeach()
  find_program(SYSUSERS systemd-sysusers)
  file(READ "${root}/etc/group" groups)
  if(SYSUSERS AND NOT groups MATCHES "\nkalden:x:[0-9]+:")
    message(FATAL_ERROR "postinst made no kalden group:\n${groups}")
  endif()
else()
  message(STATUS "not root: postinst is not run")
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
