# Shared build settings and helpers for every module.

# Floats must not depend on whether the compiler chose to fuse a multiply and an add:
# the simulation has to give the same bits on every device of a room.
add_compile_options(-Wall -Wextra -Wpedantic -ffp-contract=off)
if(ZINDLE_WERROR)
  add_compile_options(-Werror)
endif()

if(ZINDLE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Where the game finds its assets at run time: share/zindle in each build tree, with
# the generated art and sounds beside links to the checkout's fonts and materials
# (see resources/CMakeLists.txt), so two build trees never write the same file and
# a read-only checkout builds. The environment variable ZINDLE_RESOURCES
# overrides it for an installed copy.
set(ZINDLE_RESOURCE_DIR ${CMAKE_BINARY_DIR}/share/zindle)

# zindle_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [NEEDS_DISPLAY])
# A GoogleTest suite, registered with CTest as one test. Suites carry the label
# "unit" unless told otherwise; scripts/test runs the unit suites under the
# sanitizers and the "system" tests (real binary, real display) in the plain tree.
function(zindle_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Shared test helpers are included as "tests/support/...".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "ZINDLE_RESOURCES=${ZINDLE_RESOURCE_DIR}")
endfunction()

# zindle_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program, built, never run by CTest.
function(zindle_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
