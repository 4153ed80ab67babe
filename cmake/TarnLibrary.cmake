# tarn_library(NAME SOURCES... [LINKS ...]): one static library per subsystem folder.
# Headers are included by their path from the repository root ("engine/core/IReferenceCounted.h").
function(tarn_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# tarn_test(NAME SOURCES... LINKS ...): one GoogleTest executable per area, registered with CTest.
function(tarn_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} tarn_test_support GTest::gtest GTest::gtest_main)
  # The ThreadSanitizer build registers only the tests marked with tarn_thread_test: it builds
  # nothing else, and ctest must not look for executables that were never built.
  if(NOT TARN_TSAN)
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# tarn_bench(NAME SOURCES... LINKS ...): one Google Benchmark program, smoke-run by the tests.
function(tarn_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark)
  if(TARN_TESTS)
    add_test(NAME smoke.${name} COMMAND ${name} --benchmark_min_time=0.001)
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
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES TIMEOUT 600 LABELS thread)
  endif()
endfunction()
