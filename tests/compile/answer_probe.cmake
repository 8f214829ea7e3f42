# The test of heard answers (cmake -P): builds the probes of answer_probe.cpp in the build tree, each from
# a fresh compile. The one that hears every answer must build without a word of a dropped answer; each one
# that drops an answer must draw the compiler's word of it and no other, and must not build where the
# build treats warnings as errors (WERROR on), or must build with that word as a warning where it does not.
#   -DBUILD_DIR=<build tree> -DWERROR=ON|OFF -DHEARD=<target>|<object> -DDROPPED=<target>|<object>;...
cmake_minimum_required(VERSION 3.25)

function(build_probe spec out_rc out_text)
  string(REPLACE "|" ";" parts "${spec}")
  list(GET parts 0 target)
  list(GET parts 1 object)
  # A fresh compile every time: an object left by an earlier run would build nothing and say nothing.
  file(REMOVE "${object}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${target}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

set(word "ignoring return value")

build_probe("${HEARD}" rc text)
if(NOT rc EQUAL 0 OR text MATCHES "${word}")
  message(FATAL_ERROR "the probe that hears every answer did not build cleanly (${rc}):\n${text}")
endif()

foreach(spec ${DROPPED})
  build_probe("${spec}" rc text)
  if(NOT text MATCHES "${word}")
    message(FATAL_ERROR "a dropped answer drew no word of the compiler (${rc}):\n${text}")
  endif()
  # Every error is the dropped answer's: the probe fails for no other reason.
  string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${text}")
  foreach(line ${errors})
    if(NOT line MATCHES "${word}")
      message(FATAL_ERROR "the probe failed for another reason: ${line}\n${text}")
    endif()
  endforeach()
  if(WERROR AND rc EQUAL 0)
    message(FATAL_ERROR "a dropped answer built in a build that treats warnings as errors:\n${text}")
  endif()
  if(NOT WERROR AND NOT rc EQUAL 0)
    message(FATAL_ERROR "a dropped answer stopped a build that only warns (${rc}):\n${text}")
  endif()
endforeach()
message(STATUS "every dropped answer was heard by the compiler")
