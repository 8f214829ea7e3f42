# Run after a GoogleTest program is linked (cmake -P): lists its tests and writes one CTest entry per test
# suite, each running the program once over that suite. A sanitized program's start costs about half a
# second, more than most tests take, so one process per suite instead of one per test saves most of it;
# the tests of a suite share a fixture and run in their own process, apart from the other suites.
# In: EXE, OUT (the CTest file written), WORKDIR, COST, ENV (NAME=VALUE items parted by |), TIMEOUT,
# ALONE (Suite.Test names parted by |: tests run in a process of their own, outside their suite's entry),
# LONG (suite names parted by |: suites that run for minutes; they start first and get a longer timeout),
# SPLIT (suite names parted by |: suites whose tests each run for minutes: one entry per test, so that they
# run side by side and each gets the whole timeout), WORKERS (suite names parted by |: suites whose tests run
# three processes at once; their entries take three of the run's processors).
cmake_policy(VERSION 3.25)
string(REPLACE "|" ";" ENV "${ENV}")
string(REPLACE "|" ";" ALONE "${ALONE}")
string(REPLACE "|" ";" LONG "${LONG}")
string(REPLACE "|" ";" SPLIT "${SPLIT}")
string(REPLACE "|" ";" WORKERS "${WORKERS}")
set(listing_env ${ENV})
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${listing_env} "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}" TIMEOUT ${TIMEOUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${EXE} failed (${rc}):\n${listing}\n${errors}")
endif()

# The listing names a suite on a line of its own ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."), its
# tests indented below it.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
# A suite's COST (the order of a first run without timing data) grows with its count of tests.
set(suites)
set(listed)
set(current "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(current "${CMAKE_MATCH_1}")
    list(APPEND suites "${current}")
    set(count_${current} 0)
  elseif(current AND line MATCHES "^  ([^ ]+)")
    math(EXPR count_${current} "${count_${current}} + 1")
    list(APPEND listed "${current}.${CMAKE_MATCH_1}")
    if(current IN_LIST SPLIT)
      list(APPEND ALONE "${current}.${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()

# The environment goes in as one quoted list: each NAME=VALUE one item.
set(env_value "${ENV}")
set(content "")
foreach(s IN LISTS suites)
  if(s IN_LIST SPLIT)
    continue()
  endif()
  math(EXPR cost "${COST} + ${count_${s}}")
  set(long_props "")
  if(s IN_LIST LONG)
    # Started before every other entry on a first run, so that its minutes overlap the rest of the suite
    # rather than trail it; on two cores, four at once, one may need most of an hour.
    set(cost 100000)
    set(long_props " TIMEOUT 3000")
  endif()
  if(s IN_LIST WORKERS)
    string(APPEND long_props " PROCESSORS 3")
  endif()
  set(filter "${s}.*")
  set(apart "")
  foreach(t IN LISTS ALONE)
    if(t MATCHES "^(.*)\\.[^.]*$" AND CMAKE_MATCH_1 STREQUAL s)
      string(APPEND apart ":${t}")
    endif()
  endforeach()
  if(apart)
    string(SUBSTRING "${apart}" 1 -1 apart)
    set(filter "${filter}-${apart}")
  endif()
  string(APPEND content
    "add_test([=[${s}]=] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([=[${s}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] COST ${cost}${long_props}"
    " ENVIRONMENT \"${env_value}\")\n")
endforeach()
foreach(t IN LISTS ALONE)
  if(NOT t IN_LIST listed)
    message(FATAL_ERROR "${EXE} has no test ${t} to run alone")
  endif()
  set(cost ${COST})
  set(long_props "")
  if(t MATCHES "^(.*)\\.[^.]*$" AND CMAKE_MATCH_1 IN_LIST LONG)
    set(cost 100000)
    set(long_props " TIMEOUT 3000")
  endif()
  if(t MATCHES "^(.*)\\.[^.]*$" AND CMAKE_MATCH_1 IN_LIST WORKERS)
    string(APPEND long_props " PROCESSORS 3")
  endif()
  string(APPEND content
    "add_test([=[${t}]=] [==[${EXE}]==] [==[--gtest_filter=${t}]==])\n"
    "set_tests_properties([=[${t}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] COST ${cost}${long_props}"
    " ENVIRONMENT \"${env_value}\")\n")
endforeach()
file(WRITE "${OUT}" "${content}")
