# tarn_library(NAME SOURCES... [LINKS ...]): one static library per subsystem folder.
# Headers are included by their path from the repository root ("engine/core/IReferenceCounted.h").
function(tarn_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# tarn_add_gtest(NAME SHARDS TIMEOUT [LABELS ...]): registers a GoogleTest executable with CTest as
# SHARDS processes, each running every SHARDS-th test case (GoogleTest's own sharding). One process
# per executable, not one per test case: a sanitized process start costs more than most tests, and
# ctest still reports per executable with the failing cases' output. Long executables get several
# shards so that ctest -j can balance them over the cores.
function(tarn_add_gtest name shards timeout)
  if(shards LESS_EQUAL 1)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ${ARGN})
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}.${index} COMMAND ${name})
    set_tests_properties(${name}.${index} PROPERTIES TIMEOUT ${timeout}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}" ${ARGN})
  endforeach()
endfunction()

# tarn_test(NAME [SHARDS N] [COST SECONDS] SOURCES... LINKS ...): one GoogleTest executable per
# area, registered with CTest (in N shards, default 1). COST, about the seconds one shard takes,
# lets ctest start the slow ones first on a fresh build folder, which has no timings of its own yet.
# The test framework's header is most of a test source's parse time: it is precompiled once, in a
# target of its own, and every test executable reuses that (one per executable took 2 GB more, and
# its compile time; with the line tables, a cold two-core build went from 29.1 to 26.6 minutes). Where ccache serves the build, a checksum file beside
# the precompiled header stands for its content (which names the build folder), so a clone in
# another folder still hits.
function(tarn_test_precompiled_header name)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT TARGET tarn_test_framework_pch)
    add_library(tarn_test_framework_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/TestFramework.cpp)
    target_link_libraries(tarn_test_framework_pch PRIVATE GTest::gtest)
    target_precompile_headers(tarn_test_framework_pch PRIVATE <gtest/gtest.h>)
    # ccache needs the header's creation time left out of it.
    target_compile_options(tarn_test_framework_pch PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    find_path(TARN_GTEST_INCLUDE_DIR gtest/gtest.h REQUIRED)
    file(GLOB_RECURSE headers "${TARN_GTEST_INCLUDE_DIR}/gtest/*.h")
    list(SORT headers)
    set(all "")
    foreach(header IN LISTS headers)
      file(SHA256 "${header}" one)
      string(APPEND all "${one}")
    endforeach()
    string(SHA256 header_sum "${all}")
    get_target_property(binary_dir tarn_test_framework_pch BINARY_DIR)
    file(WRITE "${binary_dir}/CMakeFiles/tarn_test_framework_pch.dir/cmake_pch.hxx.pch.sum"
         "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION} ${header_sum} ${GTest_VERSION}\n")
  endif()
  target_precompile_headers(${name} REUSE_FROM tarn_test_framework_pch)
endfunction()

function(tarn_test name)
  cmake_parse_arguments(ARG "" "SHARDS;COST" "SOURCES;LINKS" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 1)
  endif()
  # Every test sees the debug lines on standard output (tests/support/ShowDebugLines.cpp).
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/ShowDebugLines.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} tarn_test_support GTest::gtest GTest::gtest_main)
  set_property(TARGET ${name} PROPERTY TARN_SHARDS ${ARG_SHARDS})
  tarn_test_precompiled_header(${name})
  # The ThreadSanitizer build registers only the tests marked with tarn_thread_test: it builds
  # nothing else, and ctest must not look for executables that were never built.
  if(NOT TARN_TSAN)
    tarn_add_gtest(${name} ${ARG_SHARDS} 600 COST ${ARG_COST})
  endif()
endfunction()

# tarn_bench(NAME SOURCES... LINKS ... [SMOKE_ARGS ...]): one Google Benchmark program, smoke-run
# by the tests; SMOKE_ARGS go to the smoke run too (a filter that keeps it to a program's smallest
# sizes).
function(tarn_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;SMOKE_ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark)
  if(TARN_TESTS)
    add_test(NAME smoke.${name} COMMAND ${name} --benchmark_min_time=0.001 ${ARG_SMOKE_ARGS})
  endif()
endfunction()

# tarn_thread_test(NAME): marks a test executable whose code runs on several threads (the sound
# engine, the online client's resolver, the multiplayer link). Call it next to the tarn_test that
# made the target. scripts/test builds and runs these again under ThreadSanitizer in a second,
# small build folder (TARN_TSAN): the target `thread_tests` builds every marked executable, and
# their tests carry the label "thread".
function(tarn_thread_test name)
  set_property(GLOBAL APPEND PROPERTY TARN_THREAD_TESTS ${name})
  if(TARN_TSAN)
    get_property(shards TARGET ${name} PROPERTY TARN_SHARDS)
    tarn_add_gtest(${name} ${shards} 900 LABELS thread)
  endif()
endfunction()
