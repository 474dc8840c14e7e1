# Read by ctest, before it runs any test, for each test program (see
# brondavel_test_program in tests/CMakeLists.txt), with these set:
#   SUITE_PROGRAM     the test program
#   SUITE_TESTS_FILE  where the program's ctest tests are written
#   SUITE_TIMEOUT     the time-out of one case, in seconds
#   SUITE_LABELS      the program's labels
#   SUITE_ENVIRONMENT its tests' environment
#   SUITE_REAL_TIME   its suites that take two of ctest's -j slots
#   SUITE_SETTINGS_FILE the file that sets these
# Adds one ctest test per GoogleTest suite (a fixture, or a parameterised
# suite's instantiation), named as the suite, which runs the suite's cases in
# one process with --gtest_filter. A process per case cost more than most cases
# (about 0.15 s to start under ThreadSanitizer, for 1300 cases). The time-out is
# a case's times the number of cases, at most 1800 s, and so is the cost by
# which ctest -j starts the longest tests first (the parts with long cases give
# them long time-outs). The list is made again whenever the program, the
# settings or this script are newer than it.

if(NOT EXISTS "${SUITE_PROGRAM}")
  # As GoogleTest's own discovery does: a test that fails, named after the program.
  get_filename_component(missing "${SUITE_PROGRAM}" NAME)
  add_test("${missing}_NOT_BUILT" "${missing}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${SUITE_TESTS_FILE}" OR "${SUITE_PROGRAM}" IS_NEWER_THAN "${SUITE_TESTS_FILE}"
   OR "${SUITE_SETTINGS_FILE}" IS_NEWER_THAN "${SUITE_TESTS_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${SUITE_TESTS_FILE}")
  execute_process(COMMAND "${SUITE_PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${SUITE_PROGRAM} failed (${result}):\n${listing}${errors}")
  endif()
  # One list element a line: the listing's own semicolons and brackets (in the
  # printed parameters) would split or join elements.
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "[" "(" listing "${listing}")
  string(REPLACE "]" ")" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")

  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.(  #.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite} 0)
    elseif(suite AND line MATCHES "^  [^ ]")
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endforeach()

  set(content "")
  foreach(suite IN LISTS suites)
    math(EXPR timeout "${SUITE_TIMEOUT} * ${cases_${suite}}")
    if(timeout GREATER 1800)
      set(timeout 1800)
    endif()
    string(APPEND content
      "add_test([==[${suite}]==] [==[${SUITE_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${timeout} COST ${timeout}"
      " ENVIRONMENT [==[${SUITE_ENVIRONMENT}]==]")
    if(SUITE_LABELS)
      string(APPEND content " LABELS [==[${SUITE_LABELS}]==]")
    endif()
    # (ctest reads this file under its old policies: no IN_LIST)
    list(FIND SUITE_REAL_TIME "${suite}" real_time)
    if(NOT real_time EQUAL -1)
      string(APPEND content " PROCESSORS 2")
    endif()
    string(APPEND content ")\n")
  endforeach()
  file(WRITE "${SUITE_TESTS_FILE}" "${content}")
endif()
include("${SUITE_TESTS_FILE}")
