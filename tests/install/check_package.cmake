# Builds the Debian package and checks its name, contents and declared
# dependencies.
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
          usr/share/icons/hicolor/128x128/apps/kalden-send.png)
  if(NOT listing MATCHES "${f}")
    message(FATAL_ERROR "package lacks ${f}")
  endif()
endforeach()
