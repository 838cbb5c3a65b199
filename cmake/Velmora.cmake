# Shared build rules: warnings, the sanitizer/fuzz build, and helpers that
# let each folder add its tests, benchmarks and fuzz harnesses on its own.

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
if(VELMORA_WERROR)
  add_compile_options(-Werror)
endif()

if(VELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELMORA_FUZZ needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -g -O1)
  add_link_options(-fsanitize=address,undefined)
  # The program tears everything down at exit here, so that the leak checker
  # sees the whole run.
  add_compile_definitions(VELMORA_FULL_TEARDOWN)
endif()

# Adds every sub-folder that has a CMakeLists.txt, so that a new area only
# needs its own folder.
function(velmora_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY "${_child}" AND EXISTS "${_child}/CMakeLists.txt")
      add_subdirectory("${_child}")
    endif()
  endforeach()
endfunction()

include(GoogleTest)

# In the sanitizer build every program (tests, the program, vlm) carries its
# sanitizer settings and the project's narrow list of leaks that
# belong to the system libraries, so that a report fails a test however the
# program was started. The environment may still add to them. The fuzz
# harnesses keep libFuzzer's settings and list their own leaks.
if(VELMORA_FUZZ)
  file(READ "${CMAKE_SOURCE_DIR}/cmake/lsan.supp" VELMORA_LSAN_SUPPRESSIONS)
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${CMAKE_SOURCE_DIR}/cmake/lsan.supp")
  set(VELMORA_SANITIZER_DEFAULTS "${CMAKE_BINARY_DIR}/sanitizer_defaults.cpp")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/sanitizer_defaults.cpp.in" "${VELMORA_SANITIZER_DEFAULTS}" @ONLY)
endif()

# Gives an executable of the sanitizer build its sanitizer settings.
function(velmora_sanitizer_defaults target)
  if(VELMORA_FUZZ)
    target_sources(${target} PRIVATE "${VELMORA_SANITIZER_DEFAULTS}")
  endif()
endfunction()

# velmora_add_test(NAME name SOURCES ... LIBS ... [GUI] [QT])
#   QT:  link the Qt test main (QApplication, offscreen, private config folders)
#   GUI: needs the window libraries (links the Qt test main too)
#   without QT the plain GoogleTest main is used.
function(velmora_add_test)
  cmake_parse_arguments(T "GUI;QT" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  velmora_sanitizer_defaults(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_QT OR T_GUI)
    target_link_libraries(${T_NAME} PRIVATE velmora_test_main_qt ${T_LIBS})
  else()
    target_link_libraries(${T_NAME} PRIVATE velmora_test_main ${T_LIBS})
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    VELMORA_CORPUS_DIR="${VELMORA_CORPUS_DIR}"
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VELMORA_PROJECT_VERSION="${PROJECT_VERSION}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${T_TIMEOUT})
endfunction()

# velmora_add_benchmark(NAME name SOURCES ... LIBS ...)
function(velmora_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_LIBS})
  target_compile_definitions(${B_NAME} PRIVATE
    VELMORA_CORPUS_DIR="${VELMORA_CORPUS_DIR}"
    VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# velmora_add_fuzzer(NAME name SOURCES ... LIBS ... SEEDS dir... [MAX_LEN n]
#                    [BUDGET_PERCENT p])
# Builds a libFuzzer harness and a ctest entry (label "fuzz"). Each run
# replays every seed, then fuzzes for p percent of VELMORA_FUZZ_SECONDS
# (100 when not given): a harness over a few bytes needs less time than one
# over whole photos. New inputs go to a scratch folder in the build tree,
# emptied at every run; the seed folders are only read, and one that is
# missing stops the configuration.
function(velmora_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;MAX_LEN;BUDGET_PERCENT" "SOURCES;LIBS;SEEDS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 65536)
  endif()
  if(NOT DEFINED F_BUDGET_PERCENT)
    set(F_BUDGET_PERCENT 100)
  endif()
  if(NOT F_BUDGET_PERCENT MATCHES "^[0-9]+$" OR F_BUDGET_PERCENT EQUAL 0)
    message(FATAL_ERROR "${F_NAME}: BUDGET_PERCENT must be a whole number above 0")
  endif()
  if(NOT F_SEEDS)
    message(FATAL_ERROR "${F_NAME}: no seed folder given")
  endif()
  foreach(_seed_dir IN LISTS F_SEEDS)
    if(NOT IS_DIRECTORY "${_seed_dir}")
      message(FATAL_ERROR "${F_NAME}: seed folder ${_seed_dir} does not exist")
    endif()
  endforeach()
  # At least one second, rounded to the nearest otherwise.
  math(EXPR _seconds "(${VELMORA_FUZZ_SECONDS} * ${F_BUDGET_PERCENT} + 50) / 100")
  if(_seconds LESS 1)
    set(_seconds 1)
  endif()
  set(_work "${CMAKE_BINARY_DIR}/fuzz/${F_NAME}.corpus")
  add_test(NAME ${F_NAME}
    COMMAND ${CMAKE_COMMAND}
      -DFUZZER=$<TARGET_FILE:${F_NAME}> -DWORK=${_work} "-DSEEDS=${F_SEEDS}"
      -DSECONDS=${_seconds} -DMAX_LEN=${F_MAX_LEN}
      -P ${CMAKE_SOURCE_DIR}/cmake/RunFuzzer.cmake)
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()
