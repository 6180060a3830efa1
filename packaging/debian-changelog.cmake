# Makes the Debian package's changelog from CHANGELOG.md: one entry per
# released version ("## 1.2.0 — 2027-01-31"), newest first; the
# "Unreleased" section is left out, since no package of it was made. In
# an entry, "- " items become "* " items, "### Title" lines "[ Title ]",
# continuation lines keep their place under their item, and backticks
# go. The date is the version's day at midnight UTC.
#
# cmake -DIN=CHANGELOG.md -DOUT=changelog -DPACKAGE=kalden-send
#       -DMAINTAINER="Name <mail>" [-DVERSION=1.0.0] -P debian-changelog.cmake
#
# With VERSION, the newest released version must be that one: a version
# made without its section in CHANGELOG.md, or the other way round, stops
# the build here instead of shipping a changelog that says another thing.
foreach(var IN ITEMS IN OUT PACKAGE MAINTAINER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "debian-changelog.cmake: -D${var}=... is missing")
  endif()
endforeach()

file(READ "${IN}" text)
# One list element per line; a semicolon in the text is held aside first,
# as CMake lists are separated by them.
string(ASCII 1 held)
string(REPLACE ";" "${held}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(days Sun Mon Tue Wed Thu Fri Sat)
set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)

# The date line of an entry: " -- MAINTAINER  Thu, 24 Dec 2026 00:00:00 +0000".
function(trailer out year month day)
  math(EXPR m "${month} - 1")
  math(EXPR d "${day}")
  list(GET offsets ${m} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  # The day of the week, by Sakamoto's method (0 is a Sunday).
  math(EXPR w "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  list(GET days ${w} weekday)
  list(GET months ${m} name)
  set(${out} " -- ${MAINTAINER}  ${weekday}, ${d} ${name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

set(result "")
set(section "")       # "" before the first heading, "skip" in Unreleased, else the version
set(entry "")
set(newest "")
macro(close_entry)
  if(section AND NOT section STREQUAL "skip")
    string(STRIP "${entry}" body)
    if(body STREQUAL "")
      message(FATAL_ERROR "${IN}: version ${section} has no changes listed")
    endif()
    string(APPEND result "${PACKAGE} (${section}) unstable; urgency=medium\n\n${entry}\n${date_line}\n\n")
  endif()
  set(entry "")
endmacro()

foreach(line IN LISTS lines)
  string(REPLACE "${held}" ";" line "${line}")
  string(REPLACE "`" "" line "${line}")
  if(line MATCHES "^## ")
    close_entry()
    if(line MATCHES "^## Unreleased *$")
      set(section skip)
    elseif(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) (—|-) ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) *$")
      set(section "${CMAKE_MATCH_1}")
      trailer(date_line ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5})
      if(newest STREQUAL "")
        set(newest "${section}")
      endif()
    else()
      message(FATAL_ERROR "${IN}: a version heading is \"## 1.2.0 — 2027-01-31\" or \"## Unreleased\", not: ${line}")
    endif()
  elseif(NOT section OR section STREQUAL "skip" OR line STREQUAL "")
    # The file's own heading and words, the unreleased changes, blank lines.
  elseif(line MATCHES "^### (.+)$")
    if(NOT entry STREQUAL "")
      string(APPEND entry "\n")
    endif()
    string(APPEND entry "  [ ${CMAKE_MATCH_1} ]\n")
  elseif(line MATCHES "^- (.+)$")
    string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  +([^ ].*)$" AND NOT entry STREQUAL "")
    string(APPEND entry "    ${CMAKE_MATCH_1}\n")
  else()
    message(FATAL_ERROR "${IN}: in version ${section}, a line is not an item, its continuation or a ### heading: ${line}")
  endif()
endforeach()
close_entry()

if(newest STREQUAL "")
  message(FATAL_ERROR "${IN} has no released version")
endif()
if(DEFINED VERSION AND NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "${IN}'s newest version is ${newest}, the project's is ${VERSION}: give the version its section, or the section its version")
endif()
string(STRIP "${result}" result)
file(WRITE "${OUT}" "${result}\n")
