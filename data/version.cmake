# The version is written once, in debian/changelog (dch -v VERSION adds its entry); everything
# else takes it from there. Sets
#   springs_version          the newest entry's version, as written there
#   springs_project_version  its leading numbers, the form CMake's project() takes
#   springs_releases         an AppStream <release/> line for every entry, newest first
# Included before project(), so that project() gets the version.
set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
# Each entry's first line ("springs (VERSION) ...") and its last (" -- NAME  Www, DD Mmm YYYY ...").
file(STRINGS ${changelog} lines REGEX "^springs \\(|^ -- ")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(springs_releases "")
unset(springs_version)
foreach(line IN LISTS lines)
  if(line MATCHES "^springs \\(([^)]+)\\)")
    set(version ${CMAKE_MATCH_1})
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
    string(APPEND springs_releases
      "    <release version=\"${version}\" date=\"${year}-${month}-${day}\"/>\n")
    unset(version)
  endif()
endforeach()
if(springs_releases STREQUAL "" OR NOT springs_version MATCHES "^[0-9]+(\\.[0-9]+)*")
  message(FATAL_ERROR "${changelog}: no entry with a version of numbers and a date")
endif()
set(springs_project_version ${CMAKE_MATCH_0})
string(REGEX REPLACE "\n$" "" springs_releases "${springs_releases}")
