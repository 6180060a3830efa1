# kalden_part_in(ROOT PREFIX OUT): checks that the tree at ROOT holds
# kalden's part in PREFIX/lib/kalden/ (or PREFIX/lib/<multiarch>/kalden/)
# and that its PREFIX/bin/kalden finds it, running serve --help, and refuses
# it once every user may change it; the part's path under ROOT goes to OUT.
function(kalden_part_in root prefix out)
  file(GLOB_RECURSE part RELATIVE "${root}" "${root}/*/kalden-part.so")
  if(NOT part MATCHES "^${prefix}lib/([^/]+/)?kalden/kalden-part.so$")
    message(FATAL_ERROR "kalden-part.so is not in ${prefix}lib/kalden/ of ${root}: ${part}")
  endif()
  execute_process(COMMAND "${root}/${prefix}bin/kalden" serve --help RESULT_VARIABLE rc OUTPUT_VARIABLE help
                  ERROR_VARIABLE why)
  if(NOT rc EQUAL 0 OR NOT help MATCHES "^Usage: kalden serve")
    message(FATAL_ERROR "${root}/${prefix}bin/kalden cannot run serve (${rc}): ${why}")
  endif()
  file(CHMOD "${root}/${part}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                           WORLD_READ WORLD_WRITE WORLD_EXECUTE)
  execute_process(COMMAND "${root}/${prefix}bin/kalden" serve --help RESULT_VARIABLE rc OUTPUT_QUIET
                  ERROR_VARIABLE why)
  file(CHMOD "${root}/${part}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                           WORLD_READ WORLD_EXECUTE)
  if(NOT rc EQUAL 1 OR NOT why MATCHES "kalden-part.so may be changed by every user")
    message(FATAL_ERROR "${root}/${prefix}bin/kalden loads a part every user may change (${rc}): ${why}")
  endif()
  set(${out} "${part}" PARENT_SCOPE)
endfunction()
