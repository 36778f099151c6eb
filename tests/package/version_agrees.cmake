# Fails unless the manual page's version (.TH) and the AppStream metainfo's newest release are
# VERSION, and, given CACHE (a build's CMakeCache.txt), unless that build's project version is
# VERSION's leading numbers. VERSION is the program's, the upstream part of debian/changelog's
# newest entry's.
# Usage: cmake -DVERSION=X -DMANUAL=FILE -DMETAINFO=FILE [-DCACHE=FILE] -P version_agrees.cmake
function(expect what file pattern want)
  file(STRINGS ${file} lines REGEX "${pattern}" LIMIT_COUNT 1)
  if(NOT lines MATCHES "${pattern}")
    message(SEND_ERROR "${file}: no ${what} found")
  elseif(NOT CMAKE_MATCH_1 STREQUAL want)
    message(SEND_ERROR "${file}: ${what} is ${CMAKE_MATCH_1}, the package's is ${want}")
  endif()
endfunction()

expect("version in .TH" ${MANUAL} "^\\.TH .* \"springs ([^\"]*)\"" ${VERSION})
expect("newest release" ${METAINFO} "<release version=\"([^\"]*)\"" ${VERSION})
if(DEFINED CACHE)
  string(REGEX MATCH "^[0-9]+(\\.[0-9]+)*" numbers ${VERSION})
  expect("project version" ${CACHE} "^CMAKE_PROJECT_VERSION:[A-Z]+=(.*)$" "${numbers}")
endif()
