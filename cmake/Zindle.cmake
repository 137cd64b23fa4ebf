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
# a read-only checkout builds. An installed game finds share/zindle beside its
# own folder instead, and the environment variable ZINDLE_RESOURCES overrides both.
set(ZINDLE_RESOURCE_DIR ${CMAKE_BINARY_DIR}/share/zindle)

# zindle_folder_includes(TARGET SCOPE FOLDER...): lets TARGET include the
# headers of each source FOLDER (as "platform/net/Tcp.h"), and no others: each
# folder is linked into an include root of the target's own under the build
# tree, so a header resolves only for what links the target that exposes it.
function(zindle_folder_includes target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(folder IN LISTS ARGN)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "zindle_folder_includes(${target}): no folder ${folder}")
    endif()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# zindle_module_includes(TARGET FOLDER): a library exposes its own folder to
# itself and to everything that links it (an INTERFACE library to those alone).
function(zindle_module_includes target folder)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    zindle_folder_includes(${target} INTERFACE ${folder})
  else()
    zindle_folder_includes(${target} PUBLIC ${folder})
  endif()
endfunction()

# The folder of the calling CMakeLists.txt, relative to the checkout.
macro(zindle_current_folder out)
  file(RELATIVE_PATH ${out} ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
endmacro()

# zindle_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [FOLDERS ...])
# A GoogleTest suite, registered with CTest as one test. Suites carry the label
# "unit" unless told otherwise; scripts/test runs the unit suites under the
# sanitizers and the "system" tests (real binary, real display) in the plain tree.
function(zindle_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;FOLDERS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Shared test helpers ("tests/support/..."), the suite's own folder and any
  # other test folders it names in FOLDERS.
  zindle_current_folder(own)
  zindle_folder_includes(${name} PRIVATE tests/support ${own} ${ARG_FOLDERS})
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

# zindle_add_bench(NAME SOURCES ... LIBS ... [FOLDERS ...]): a Google Benchmark
# program, built, never run by CTest; it may include the shared test helpers and
# the test folders named in FOLDERS.
function(zindle_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;FOLDERS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  zindle_folder_includes(${name} PRIVATE tests/support ${ARG_FOLDERS})
endfunction()

# zindle_add_module_folders(KIND): adds every folder beside the calling
# CMakeLists.txt that has one. A folder whose name has a list
# <KIND>_needs_<folder> of libraries joins only when all of them are built, so
# a build without graphics leaves it out with a note instead of failing.
function(zindle_add_module_folders kind)
  get_filename_component(parent ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB folders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY ${folder} OR NOT EXISTS ${folder}/CMakeLists.txt)
      continue()
    endif()
    get_filename_component(name ${folder} NAME)
    set(missing "")
    foreach(library IN LISTS ${kind}_needs_${name})
      if(NOT TARGET ${library})
        list(APPEND missing ${library})
      endif()
    endforeach()
    if(missing)
      list(JOIN missing ", " missing)
      message(STATUS "${parent}/${name} left out: ${missing} not built")
    else()
      add_subdirectory(${folder})
    endif()
  endforeach()
endfunction()

# zindle_generate(TARGET name TOOL tool DIR dir EXT ext COMMENT text NAMES ...)
# Runs a generator into DIR on every build that changes it, writing DIR/<name>EXT
# for each name. The names go to the tool too, which refuses a list that does
# not match its catalogue, so the build and the generator cannot drift.
function(zindle_generate)
  cmake_parse_arguments(ARG "" "TARGET;TOOL;DIR;EXT;COMMENT" "NAMES" ${ARGN})
  set(files "")
  foreach(name IN LISTS ARG_NAMES)
    list(APPEND files ${ARG_DIR}/${name}${ARG_EXT})
  endforeach()
  add_custom_command(
    OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DIR}
    COMMAND ${ARG_TOOL} ${ARG_DIR} ${ARG_NAMES}
    DEPENDS ${ARG_TOOL}
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${files})
endfunction()
