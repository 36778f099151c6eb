# The program's version and its releases as data/version.cmake reads them from changelogs of
# each shape an upload gives: a Debian revision and an epoch are the package's and never the
# program's, and the entries of one upstream version are one release, dated by its first.
# Usage: cmake -DSOURCE=DIR -DWORK=DIR -P version_test.cmake
function(entry version date)
  set(text "springs (${version}) unstable; urgency=medium\n\n  * An entry.\n\n")
  string(APPEND text " -- Someone <someone@example.org>  ${date} 12:00:00 +0000\n\n")
  set(changelog "${changelog}${text}" PARENT_SCOPE)
endfunction()

# Fails the case NAME where the variable VARIABLE, as the caller sees it, is not WANT.
function(expect_value name variable want)
  if(NOT ${variable} STREQUAL want)
    message(SEND_ERROR "${name}: ${variable} is '${${variable}}', not '${want}'")
  endif()
endfunction()

function(expect_read name want_version want_project want_releases)
  file(WRITE ${WORK}/changelog "${changelog}")
  set(springs_changelog ${WORK}/changelog)
  include(${SOURCE}/data/version.cmake)
  expect_value("${name}" springs_version "${want_version}")
  expect_value("${name}" springs_project_version "${want_project}")
  expect_value("${name}" springs_releases "${want_releases}")
endfunction()

set(r1 "    <release version=\"1.2.0\" date=\"2027-01-02\"/>")
set(r0 "    <release version=\"1.1\" date=\"2026-03-05\"/>")

set(changelog "")
entry(1.2.0 "Sat, 02 Jan 2027")
entry(1.1 "Thu, 5 Mar 2026")
expect_read("native versions" 1.2.0 1.2.0 "${r1}\n${r0}")

set(changelog "")
entry(1.2.0-2 "Mon, 04 Jan 2027")
entry(1.2.0-1 "Sat, 02 Jan 2027")
entry(1.1-1 "Thu, 5 Mar 2026")
expect_read("Debian revisions" 1.2.0 1.2.0 "${r1}\n${r0}")

set(changelog "")
entry(1:1.2.0-1 "Sat, 02 Jan 2027")
entry(1.1-3 "Thu, 5 Mar 2026")
expect_read("an epoch" 1.2.0 1.2.0 "${r1}\n${r0}")

set(changelog "")
entry(1.2.0~rc1-1 "Sat, 02 Jan 2027")
expect_read("a release candidate" 1.2.0~rc1 1.2.0
            "    <release version=\"1.2.0~rc1\" date=\"2027-01-02\"/>")
