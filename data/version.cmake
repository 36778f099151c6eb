# The version is written once, in debian/changelog (dch -v VERSION adds its entry); everything
# else takes it from there. An entry's version is the package's, [EPOCH:]UPSTREAM[-REVISION]:
# the program's own is UPSTREAM alone, since an epoch or a Debian revision (a second upload of
# the same program) belongs to the package, and entries of one upstream version are one
# release, dated by the first of them. Sets
#   springs_version          the newest entry's upstream version
#   springs_project_version  its leading numbers, the form CMake's project() takes
#   springs_releases         an AppStream <release/> line for every release, newest first
# Included before project(), so that project() gets the version. springs_changelog, when set,
# is the changelog read instead of the project's own.
if(NOT DEFINED springs_changelog)
  set(springs_changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
endif()
set(changelog ${springs_changelog})
# Each entry's first line ("springs (VERSION) ...") and its last (" -- NAME  Www, DD Mmm YYYY ...").
file(STRINGS ${changelog} lines REGEX "^springs \\(|^ -- ")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(release_lines "")
unset(springs_version)
unset(release_version)
foreach(line IN LISTS lines)
  if(line MATCHES "^springs \\(([^)]+)\\)")
    string(REGEX REPLACE "^[0-9]+:" "" version "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "-[^-]*$" "" version "${version}")
    if(NOT DEFINED springs_version)
      set(springs_version ${version})
    endif()
  elseif(DEFINED version AND line MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    list(FIND months ${CMAKE_MATCH_2} month)
    if(month LESS 0)
      message(FATAL_ERROR "${changelog}: no month in '${line}'")
    endif()
    math(EXPR month "${month} + 1")
    foreach(part day month)
      string(LENGTH "${${part}}" length)
      if(length LESS 2)
        set(${part} 0${${part}})
      endif()
    endforeach()
    # An older entry of the release before it in the list dates it instead.
    if(DEFINED release_version AND version STREQUAL release_version)
      list(REMOVE_AT release_lines -1)
    endif()
    list(APPEND release_lines "    <release version=\"${version}\" date=\"${year}-${month}-${day}\"/>")
    set(release_version ${version})
    unset(version)
  endif()
endforeach()
list(JOIN release_lines "\n" springs_releases)
if(springs_releases STREQUAL "" OR NOT springs_version MATCHES "^[0-9]+(\\.[0-9]+)*")
  message(FATAL_ERROR "${changelog}: no entry with a version of numbers and a date")
endif()
set(springs_project_version ${CMAKE_MATCH_0})
