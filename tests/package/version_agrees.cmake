# Fails unless the package's version (debian/changelog's newest entry), the manual page's
# (.TH) and the AppStream metainfo's (its newest release) are all VERSION, the project's.
# Usage: cmake -DVERSION=X -DSOURCE=DIR -P version_agrees.cmake
function(expect what file pattern)
  file(STRINGS ${SOURCE}/${file} lines REGEX "${pattern}" LIMIT_COUNT 1)
  if(NOT lines MATCHES "${pattern}")
    message(SEND_ERROR "${file}: no ${what} found")
  elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(SEND_ERROR "${file}: ${what} is ${CMAKE_MATCH_1}, the project's is ${VERSION}")
  endif()
endfunction()

expect("package version" debian/changelog "^springs \\(([^)]*)\\)")
expect("version in .TH" man/springs.6 "^\\.TH .* \"springs ([^\"]*)\"")
expect("newest release" data/springs.metainfo.xml "<release version=\"([^\"]*)\"")
