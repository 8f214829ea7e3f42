# Shared build settings and helpers.

set(KV_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# GCC 12 reports -Wrestrict for std::string concatenation inlined at -O2 (a false positive of that
# compiler, fixed in 13); every build must be free of warnings, so that one is switched off there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KV_WARNINGS -Wno-restrict)
endif()
add_compile_options(${KV_WARNINGS})

if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  # The sanitized build (the CI build) keeps line tables only: its reports need function, file and line,
  # never a debugger's variables, and full debug information made a fifth of its compile time and half
  # of every library a test installs.
  if(KV_SANITIZE)
    add_compile_options(-O1 -g1)
  else()
    add_compile_options(-O1 -g)
  endif()
endif()

# A faster linker where one is installed (the links of the test programs are a good part of a build).
if(NOT DEFINED KV_LINKER_FLAG)
  include(CheckLinkerFlag)
  set(KV_LINKER_FLAG "")
  foreach(flag -fuse-ld=mold -fuse-ld=lld)
    string(MAKE_C_IDENTIFIER "KV_HAS_LINKER${flag}" var)
    check_linker_flag(CXX ${flag} ${var})
    if(${var})
      set(KV_LINKER_FLAG ${flag})
      break()
    endif()
  endforeach()
  set(KV_LINKER_FLAG "${KV_LINKER_FLAG}" CACHE STRING "The linker chosen (empty: the compiler's own)")
endif()
if(KV_LINKER_FLAG)
  add_link_options(${KV_LINKER_FLAG})
endif()

# Relative relocations packed into a bitmap where the linker writes one that the C library's loader takes:
# the interface library has some fourteen thousand of them, and a process that loads it would otherwise
# read a record of 24 bytes for each (a third of a megabyte, page by page) before its first call. Each way
# is tried by running a program it linked, as a loader refuses a bitmap without the version need that
# newer linkers write beside it. Where the linker chosen above has no way, the system's own linker links
# the shared libraries alone (the programs keep the faster one).
if(NOT DEFINED KV_PACK_RELOCS_FLAGS)
  include(CheckCXXSourceRuns)
  set(KV_PACK_RELOCS_FLAGS "")
  set(KV_PACK_RELOCS_LIBRARIES_ONLY OFF)
  set(ways "${KV_LINKER_FLAG}|-Wl,-z,pack-relative-relocs" "${KV_LINKER_FLAG}|-Wl,--pack-dyn-relocs=relr"
           "-fuse-ld=bfd|-Wl,-z,pack-relative-relocs")
  set(n 0)
  foreach(way IN LISTS ways)
    string(REPLACE "|" ";" flags "${way}")
    list(FILTER flags EXCLUDE REGEX "^$")
    math(EXPR n "${n} + 1")
    set(CMAKE_REQUIRED_LINK_OPTIONS ${flags} -Wl,--fatal-warnings)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_runs("static int x[4]; int* table[] = {&x[0], &x[1], &x[2], &x[3]};
int main() { return table[3] - table[0] == 3 ? 0 : 1; }" KV_RELR_WAY_${n})
    unset(CMAKE_REQUIRED_QUIET)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(KV_RELR_WAY_${n})
      set(KV_PACK_RELOCS_FLAGS ${flags})
      if(n LESS 3)
        list(REMOVE_ITEM KV_PACK_RELOCS_FLAGS "${KV_LINKER_FLAG}")
      else()
        set(KV_PACK_RELOCS_LIBRARIES_ONLY ON)
      endif()
      break()
    endif()
  endforeach()
  message(STATUS "Packed relative relocations: ${KV_PACK_RELOCS_FLAGS}")
  set(KV_PACK_RELOCS_FLAGS "${KV_PACK_RELOCS_FLAGS}" CACHE STRING "The linker flags that pack relative relocations (empty: none)")
  set(KV_PACK_RELOCS_LIBRARIES_ONLY "${KV_PACK_RELOCS_LIBRARIES_ONLY}" CACHE BOOL "Whether only the shared libraries are linked so")
endif()
if(KV_PACK_RELOCS_FLAGS)
  if(KV_PACK_RELOCS_LIBRARIES_ONLY)
    foreach(flag IN LISTS KV_PACK_RELOCS_FLAGS)
      add_link_options("$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY;MODULE_LIBRARY>:${flag}>")
    endforeach()
  else()
    add_link_options(${KV_PACK_RELOCS_FLAGS})
  endif()
endif()

# Every warning an error only where the project asks for it (the CI build, scripts/test.sh): a user's build
# with another compiler, whose newer checks the code has not met yet, warns and builds.
if(KV_WERROR)
  add_compile_options(-Werror)
endif()

if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Every DEVMODE the driver hands out is checked against itself and the data's limits where it leaves
  # the driver (settings/devmode_agreement.h): a disagreement ends the run that made it.
  add_compile_definitions(KV_CHECK_HANDED_DEVMODES=1)
  # A context taken again for a new document walks its rows' change states every time and stops on one
  # written without the note that lets an unchanged context skip the walk (settings/context.cpp).
  add_compile_definitions(KV_CHECK_CHANGE_STATES=1)
endif()

if(KV_TSAN)
  # The thread build: the tests that run the libraries on several threads at once, checked for races.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The sanitizers' options of every run: the tests set them in their environment, the host programs
# build them in (kv_sanitizer_defaults). The sanitizer's tracking of thread-local blocks handed out by
# __tls_get_addr misreads the block of a library loaded with dlopen that links its own copy of the common
# library, and the leak check at exit then crashes; leaks are still checked, only those dynamic blocks
# are not scanned as roots.
set(KV_ASAN_DEFAULTS "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0")
set(KV_UBSAN_DEFAULTS "print_stacktrace=1")

# kv_sanitizer_defaults(TARGET): a program that starts with those options in a sanitized build.
function(kv_sanitizer_defaults target)
  if(KV_SANITIZE)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/hosts/sanitizer_defaults.cpp)
    target_compile_definitions(${target} PRIVATE KV_ASAN_DEFAULTS="${KV_ASAN_DEFAULTS}"
                               KV_UBSAN_DEFAULTS="${KV_UBSAN_DEFAULTS}")
  endif()
endfunction()

# kv_test_code(TARGET): a test or benchmark program's own sources. In the sanitized debug build they are
# compiled without optimisation: they are most of the build's compile time and little of its run time,
# which is spent in the libraries under test (those keep -O1).
function(kv_test_code target)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# Where built modules land, so tests and hosts find them beside each other.
set(KV_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)
file(MAKE_DIRECTORY ${KV_MODULE_DIR})

# kv_gtest(NAME SOURCES... LIBS ... [COST N] [ALONE Suite.Test...]): one GoogleTest program registered
# with CTest, one entry per test suite. COST orders a first run without timing data: the programs whose
# tests run longest start first, so a run on few cores does not end on a long test alone. ALONE names the
# tests that need a process of their own (a forked child that checks what the whole process holds): each
# gets an entry of its own, and its suite's entry leaves it out. WORKERS names the suites whose tests run
# three processes at once (an enumeration's forked workers): their entries count as three processors, so
# that a run on two cores starts no more of them at once than the cores take, and other entries run beside.
function(kv_gtest name)
  cmake_parse_arguments(KV "" "COST" "SOURCES;LIBS;ALONE;LONG;SPLIT;WORKERS" ${ARGN})
  if(NOT KV_COST)
    set(KV_COST 0)
  endif()
  if(NOT KV_SOURCES)
    return()
  endif()
  add_executable(${name} ${KV_SOURCES})
  kv_test_code(${name})
  target_link_libraries(${name} PRIVATE ${KV_LIBS} GTest::gtest GTest::gtest_main rapidcheck pthread)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE KV_MODULE_DIR="${KV_MODULE_DIR}"
                             KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  kv_test_pch(${name})
  # One CTest entry per test suite (cmake/kv_gtest_suites.cmake), written once the program is linked.
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  set(env "ASAN_OPTIONS=${KV_ASAN_DEFAULTS}" "UBSAN_OPTIONS=${KV_UBSAN_DEFAULTS}" "KV_MODULE_DIR=${KV_MODULE_DIR}")
  string(REPLACE ";" "|" env_arg "${env}")
  string(REPLACE ";" "|" alone_arg "${KV_ALONE}")
  string(REPLACE ";" "|" long_arg "${KV_LONG}")
  string(REPLACE ";" "|" split_arg "${KV_SPLIT}")
  string(REPLACE ";" "|" workers_arg "${KV_WORKERS}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D OUT=${suites_file}
            -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D COST=${KV_COST} -D TIMEOUT=60 "-DENV=${env_arg}"
            "-DALONE=${alone_arg}" "-DLONG=${long_arg}" "-DSPLIT=${split_arg}" "-DWORKERS=${workers_arg}"
            -P ${CMAKE_SOURCE_DIR}/cmake/kv_gtest_suites.cmake
    BYPRODUCTS ${suites_file} VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${suites_file}]==])\n  include([==[${suites_file}]==])\n"
    "else()\n  add_test([=[${name}_NOT_BUILT]=] [=[${name}_NOT_BUILT]=])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# kv_test_pch(TARGET): GoogleTest's header and the standard headers the tests use most, precompiled once
# for every test program (they share their compile options): reading them is a good part of each test
# source's compile time, while making the precompiled header costs several sources' worth, so it is made
# once. Through ccache, a precompiled header needs the sloppiness below to be cached.
function(kv_test_pch target)
  get_property(first GLOBAL PROPERTY KV_TEST_PCH_TARGET)
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
  else()
    set_property(GLOBAL PROPERTY KV_TEST_PCH_TARGET ${target})
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector> <filesystem> <fstream>
                              <sstream> <cstring> <cstdint> <map> <memory> <functional>)
  endif()
  foreach(lang C CXX)
    set(launcher "${CMAKE_${lang}_COMPILER_LAUNCHER}")
    if(launcher MATCHES "ccache")
      set(sloppy "pch_defines,time_macros,include_file_mtime,include_file_ctime")
      if(DEFINED ENV{CCACHE_SLOPPINESS})
        set(sloppy "$ENV{CCACHE_SLOPPINESS},${sloppy}")
      endif()
      set_property(TARGET ${target} PROPERTY ${lang}_COMPILER_LAUNCHER
                   ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=${sloppy} ${launcher})
    endif()
  endforeach()
endfunction()

# kv_glob_tests(VAR DIR): the test sources of a folder.
function(kv_glob_tests var dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  set(${var} ${srcs} PARENT_SCOPE)
endfunction()

# kv_benchmark(NAME SOURCES... LIBS ...)
function(kv_benchmark name)
  cmake_parse_arguments(KV "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KV_BENCH OR NOT KV_SOURCES)
    return()
  endif()
  add_executable(${name} ${KV_SOURCES})
  kv_test_code(${name})
  target_link_libraries(${name} PRIVATE ${KV_LIBS} benchmark::benchmark pthread)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE KV_MODULE_DIR="${KV_MODULE_DIR}" KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# kv_bench_peer(NAME cups|gs): a benchmark that runs a peer beside the driver gets the peer's parts only
# where the peer is found (KV_PEER_CUPS with its library, KV_PEER_GS with the program's path).
function(kv_bench_peer name peer)
  if(NOT TARGET ${name})
    return()
  endif()
  if(peer STREQUAL "cups")
    find_library(KV_CUPS_LIBRARY cups)
    find_path(KV_CUPS_INCLUDE cups/ppd.h)
    if(KV_CUPS_LIBRARY AND KV_CUPS_INCLUDE)
      target_link_libraries(${name} PRIVATE ${KV_CUPS_LIBRARY})
      target_include_directories(${name} SYSTEM PRIVATE ${KV_CUPS_INCLUDE})
      target_compile_definitions(${name} PRIVATE KV_PEER_CUPS=1)
      target_compile_options(${name} PRIVATE -Wno-deprecated-declarations)
    endif()
  elseif(peer STREQUAL "gs")
    find_program(KV_GS_PROGRAM gs)
    if(KV_GS_PROGRAM)
      target_compile_definitions(${name} PRIVATE KV_PEER_GS="${KV_GS_PROGRAM}")
    endif()
  endif()
endfunction()

# kv_fuzz_target(NAME SOURCE CORPUS_DIR LIBS ... [INCLUDES dirs...] [INSTRUMENT sources...]): with KV_FUZZ
# and clang a libFuzzer binary; always a replay program that runs every file of the seed corpus as a test.
# The fuzzer steers by the coverage of the code under test, so the INSTRUMENT sources are compiled once
# more with coverage into a library that goes ahead of LIBS in the fuzzer binary.
function(kv_fuzz_target name source corpus)
  cmake_parse_arguments(KV "" "" "LIBS;INCLUDES;INSTRUMENT" ${ARGN})
  # The replay's main is the same for every target: compiled once.
  if(NOT TARGET kv_fuzz_replay_main)
    add_library(kv_fuzz_replay_main OBJECT ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
  endif()
  add_executable(${name}_replay ${source})
  kv_test_code(${name}_replay)
  target_link_libraries(${name}_replay PRIVATE kv_fuzz_replay_main ${KV_LIBS} pthread)
  target_include_directories(${name}_replay PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${KV_INCLUDES})
  target_compile_definitions(${name}_replay PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KV_MODULE_DIR="${KV_MODULE_DIR}")
  add_test(NAME fuzz_replay_${name} COMMAND ${name}_replay ${corpus})
  # The replays run with the sanitizers' options of every test run (the leak check's tracking of the
  # thread-local blocks of loaded modules among them).
  set_tests_properties(fuzz_replay_${name} PROPERTIES ENVIRONMENT
                       "ASAN_OPTIONS=${KV_ASAN_DEFAULTS};UBSAN_OPTIONS=${KV_UBSAN_DEFAULTS};KV_MODULE_DIR=${KV_MODULE_DIR}")
  if(KV_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name}_fuzz ${source})
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    set(libs ${KV_LIBS})
    if(KV_INSTRUMENT)
      # Targets that instrument the same sources with the same include folders share one library, so
      # each distinct set is compiled once.
      set(sources ${KV_INSTRUMENT})
      list(REMOVE_DUPLICATES sources)
      list(SORT sources)
      string(SHA1 key "${sources}|${KV_INCLUDES}")
      string(SUBSTRING "${key}" 0 12 key)
      set(instrumented kv_fuzz_instrumented_${key})
      if(NOT TARGET ${instrumented})
        add_library(${instrumented} STATIC ${sources})
        target_include_directories(${instrumented} PUBLIC ${CMAKE_SOURCE_DIR}/common ${KV_INCLUDES})
        target_link_libraries(${instrumented} PUBLIC kvplatform)
        target_compile_options(${instrumented} PRIVATE -fsanitize=fuzzer-no-link)
      endif()
      list(PREPEND libs ${instrumented})
    endif()
    target_link_libraries(${name}_fuzz PRIVATE ${libs} pthread)
    target_include_directories(${name}_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${KV_INCLUDES})
    target_compile_definitions(${name}_fuzz PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KV_MODULE_DIR="${KV_MODULE_DIR}")
  endif()
endfunction()

# kv_fuzz_common_sources(VAR): every source of the common library, for targets that reach it through
# several of its areas.
function(kv_fuzz_common_sources var)
  set(srcs)
  foreach(part settings driverdata config devlink)
    file(GLOB part_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/common/${part}/*.cpp)
    list(APPEND srcs ${part_srcs})
  endforeach()
  set(${var} ${srcs} PARENT_SCOPE)
endfunction()

# kv_module(NAME SOURCES... LIBS ...): a shared object loaded by its driver name
# (no "lib" prefix), every symbol hidden except what the sources export.
function(kv_module name)
  cmake_parse_arguments(KV "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${KV_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON LIBRARY_OUTPUT_DIRECTORY ${KV_MODULE_DIR})
  target_link_libraries(${name} PRIVATE ${KV_LIBS})
  # Unresolved names are a build error, except where clang keeps the sanitizer runtime out of modules.
  if(NOT (KV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# The resource step (resource scripts compiled into modules), when present.
include(${CMAKE_SOURCE_DIR}/cmake/kvres.cmake OPTIONAL)

# The stand-in check over every library and program of the build (common/kvseam.h): run by CTest once
# the whole tree is known. Targets marked KV_STAND_IN_PROBE are the check's own deliberate faults.
function(kv_collect_targets var dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kv_collect_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

function(kv_add_stand_in_check)
  kv_collect_targets(targets ${CMAKE_SOURCE_DIR})
  set(files)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(probe ${t} KV_STAND_IN_PROBE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY)$" AND NOT probe)
      list(APPEND files "$<TARGET_FILE:${t}>")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/stand_in_binaries.txt CONTENT "$<JOIN:${files},\n>\n")
  add_test(NAME stand_in_check COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/check_stand_ins.sh
                                       --list ${CMAKE_BINARY_DIR}/stand_in_binaries.txt)
endfunction()
cmake_language(DEFER CALL kv_add_stand_in_check)
