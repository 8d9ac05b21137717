# Read by CPack before it makes a package: the times inside the package are
# SOURCE_DATE_EPOCH, which CPack honours. A value from the environment wins;
# otherwise it is the time of the commit the source is at, and for a source
# that is not a git checkout the date of the newest changelog entry.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: $ENV{SOURCE_DATE_EPOCH}")
  endif()
  return()
endif()

set(picsift_epoch "")
if(CPACK_PICSIFT_GIT)
  # Only a checkout of this source itself: a source copied into another
  # repository's folder must not take that repository's commit.
  execute_process(COMMAND "${CPACK_PICSIFT_GIT}" rev-parse --show-toplevel
                  WORKING_DIRECTORY "${CPACK_PICSIFT_SOURCE_DIR}"
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${CPACK_PICSIFT_SOURCE_DIR}" source)
  endif()
  if(status EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND "${CPACK_PICSIFT_GIT}" log -1 --format=%ct
                    WORKING_DIRECTORY "${CPACK_PICSIFT_SOURCE_DIR}"
                    OUTPUT_VARIABLE picsift_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT picsift_epoch MATCHES "^[0-9]+$")
      set(picsift_epoch "")
    endif()
  endif()
endif()

if(picsift_epoch STREQUAL "")
  # The trailer line of the newest entry: " -- name <mail>  Sun, 20 Dec 2026 23:30:00 +0000".
  set(changelog "${CPACK_PICSIFT_SOURCE_DIR}/packaging/debian/changelog")
  file(STRINGS "${changelog}" trailer REGEX "^ -- " LIMIT_COUNT 1)
  set(date_re "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
  string(APPEND date_re "([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
  if(NOT trailer MATCHES "${date_re}")
    message(FATAL_ERROR "${changelog}: no date in the newest entry: ${trailer}")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(month_name ${CMAKE_MATCH_2})
  set(year ${CMAKE_MATCH_3})
  math(EXPR clock "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR zone "${CMAKE_MATCH_7}1 * (${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${month_name}" month)
  if(month EQUAL -1)
    message(FATAL_ERROR "${changelog}: no such month: ${month_name}")
  endif()
  math(EXPR month "${month} + 1")
  # Days since 1970-01-01 of a date in the proleptic Gregorian calendar,
  # counted in years that start on 1 March so that leap days come last.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted "${month} + 9")
  else()
    math(EXPR shifted "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR picsift_epoch "(${era} * 146097 + ${day_of_era} - 719468) * 86400 + ${clock} - ${zone}")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${picsift_epoch}")
