# Shared build helpers: warnings, sanitizers, and one-line declarations for libraries, tests,
# benchmarks and fuzz targets, so that every room's CMakeLists.txt stays a few lines long.

function(vorn_apply_sanitizers)
  if(VORN_SANITIZE)
    string(REPLACE ";" "," _list "${VORN_SANITIZE}")
    add_compile_options(-fsanitize=${_list} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${_list})
  endif()
  # In a fuzzing build every library carries coverage counters, so the fuzzer's feedback reaches
  # inside the rooms and not only the fuzz entry points.
  if(VORN_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endfunction()

function(vorn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# vorn_add_library(name SOURCES a.cpp b.cpp [PUBLIC_LIBS x y] [PRIVATE_LIBS z])
# The room's folder is the include root of the library's users (#include "framework/IParam.h").
function(vorn_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  vorn_warnings(${name})
endfunction()

# Every CTest test has a time-out of its own, so that a hang fails with its output in any ctest run
# long before the run's own limit: several times the test's time in the address-sanitizer build
# on a loaded machine. ThreadSanitizer runs the same tests a few times slower still.
# vorn_timeout_seconds(var seconds): the time-out for this build.
function(vorn_timeout_seconds var seconds)
  if("thread" IN_LIST VORN_SANITIZE)
    math(EXPR seconds "${seconds} * 4")
  endif()
  set(${var} ${seconds} PARENT_SCOPE)
endfunction()
# vorn_test_timeout(seconds test ...): sets the tests' TIMEOUT for this build.
function(vorn_test_timeout seconds)
  vorn_timeout_seconds(seconds ${seconds})
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${seconds})
endfunction()

# vorn_add_test(name SOURCES t1.cpp ... LIBS lib ... [TIMEOUT seconds])
# One GoogleTest program; its cases are listed to CTest one by one when the tests run. TIMEOUT is
# each case's time-out (120 s unless given). A case is skipped for CTest when the program's status
# says so (77: every test program's main, tests/support/TestMain.cpp), never for what it prints (see
# tests/CMakeLists.txt).
function(vorn_add_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  vorn_timeout_seconds(A_TIMEOUT ${A_TIMEOUT})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} vorn_test_support GTest::gtest GTest::gmock)
  vorn_warnings(${name})
  # Listing the cases starts the program under the sanitizers, slow on a loaded machine.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                       PROPERTIES ENVIRONMENT "VORN_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT ${A_TIMEOUT}
                                  SKIP_RETURN_CODE 77)
endfunction()

# vorn_add_bench(name SOURCES b.cpp ... LIBS lib ...): a Google Benchmark program in build/bench/.
function(vorn_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  vorn_warnings(${name})
endfunction()

# vorn_add_fuzz(name SOURCES f.cpp ... LIBS lib ...)
# With VORN_FUZZ (clang): a libFuzzer program. Otherwise: the same entry point linked with a small
# driver that replays the committed seed corpus fuzz/corpus/<name>/, registered as a CTest case.
function(vorn_add_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  vorn_warnings(${name})
  if(TARGET vorn_fuzz_targets)
    add_dependencies(vorn_fuzz_targets ${name})
  endif()
  if(VORN_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp")
    add_test(NAME fuzz_replay.${name}
             COMMAND ${name} "${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}")
    # A replay of the seed corpus takes seconds.
    vorn_test_timeout(60 fuzz_replay.${name})
  endif()
endfunction()

# Adds every immediate sub-folder of the current source folder that has a CMakeLists.txt.
macro(vorn_add_child_folders)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${_child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt")
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# vorn_add_plugin_bundle(name SOURCES a.cpp ... LIBS lib ...)
# A plug-in as a host loads it: a shared library lib<name>.so that exports only the load and unload
# entries of the host's plug-in library; everything linked in from the rooms stays hidden, so the
# bundle keeps its own copy of the library, as a loaded plug-in does.
function(vorn_add_plugin_bundle name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED "${PROJECT_SOURCE_DIR}/platform/rtas_sdk/BundleExports.cpp" ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} vorn_rtas_sdk)
  target_link_options(${name} PRIVATE "LINKER:--exclude-libs,ALL")
  # Every symbol must resolve inside the bundle or its libraries. Clang links its sanitizer and fuzzer
  # runtimes into the executable only, so there a sanitized bundle leaves their symbols to the loading
  # program, and the check would refuse a library that loads fine.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (VORN_SANITIZE OR VORN_FUZZ)))
    target_link_options(${name} PRIVATE "LINKER:--no-undefined")
  endif()
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  vorn_warnings(${name})
endfunction()
