# kalden_part_in(ROOT PREFIX OUT): checks that the tree at ROOT holds
# kalden's part in PREFIX/lib/kalden/ (or PREFIX/lib/<multiarch>/kalden/)
# and that its PREFIX/bin/kalden finds it, running serve --help; the part's
# path under ROOT goes to OUT.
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
  set(${out} "${part}" PARENT_SCOPE)
endfunction()
