# Build helpers shared by every folder.

# Warnings are errors on our own code.
#   tabrelle_warnings(target [ENGINE_PROCESS])
# ENGINE_PROCESS: the target loads into the web engine's own processes, which
# are not instrumented; the sanitizer runtime cannot load there, so such a
# target is built without it in the sanitizer build.
function(tabrelle_warnings target)
  cmake_parse_arguments(A "ENGINE_PROCESS" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(TABRELLE_SANITIZE AND NOT A_ENGINE_PROCESS)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(TABRELLE_FUZZ)
    # The fuzzing build uses another compiler: its new warnings do not stop it.
    target_compile_options(${target} PRIVATE -Wno-error -fsanitize=fuzzer-no-link,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A libFuzzer target over a parser of outside input. Built only in the
# fuzzing build (clang, TABRELLE_FUZZ=ON, made by scripts/test), where it is
# also a test labelled fuzz that runs for SECONDS from a copy of its seeds.
#   tabrelle_fuzzer(name SOURCES ... [LIBS ...] SEEDS dir [SECONDS n])
function(tabrelle_fuzzer name)
  cmake_parse_arguments(A "" "SEEDS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT TABRELLE_FUZZ)
    return()
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 20)
  endif()
  add_executable(${name} ${A_SOURCES})
  tabrelle_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(corpus ${CMAKE_BINARY_DIR}/corpus/${name})
  add_test(NAME ${name}
           COMMAND sh -c "rm -rf '${corpus}' && mkdir -p '${corpus}' && cp -R '${A_SEEDS}/.' '${corpus}/' && exec \"$0\" -max_total_time=${A_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 '${corpus}'"
                   $<TARGET_FILE:${name}>)
  math(EXPR limit "${A_SECONDS} + 120")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()

# A static library of our own, linkable into executables and modules alike.
#   tabrelle_library(name SOURCES ... [LIBS ...])
function(tabrelle_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  tabrelle_warnings(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# A deliverable module: loadable, no "lib" prefix, in the program folder.
# Only the four COM entry points are exported.
#   tabrelle_module(Name SOURCES ... [LIBS ...])
function(tabrelle_module name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  tabrelle_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${TABRELLE_BIN_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  target_link_libraries(${name} PRIVATE tabrelle_com ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY TABRELLE_MODULES ${name})
endfunction()

# A deliverable program in the program folder.
function(tabrelle_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  tabrelle_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
endfunction()

# A GoogleTest test beside its code: name_test.cpp.
#   tabrelle_test(name LABEL unit|gui|net SOURCES ... [LIBS ...] [DEPENDS targets] [TIMEOUT s] [NETNS]
#                 [SPLIT filter...])
# gui tests run on a private Xvfb display each (scripts/with-display); NETNS tests
# run in a private network namespace with only loopback, so fixed ports are ours.
# SPLIT runs one program as several ctest entries that run side by side:
# name_1.. with each GoogleTest filter, name with the cases none of them takes.
function(tabrelle_test name)
  cmake_parse_arguments(A "NETNS" "LABEL;TIMEOUT" "SOURCES;LIBS;DEPENDS;ENV;SPLIT" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # A window program's whole-run limit guards against a hang only (each wait
  # inside has its own limit). With every core busy, one that takes half a
  # minute on a quiet machine has been seen to need three to five.
  if(A_LABEL STREQUAL "gui" AND A_TIMEOUT LESS 600)
    set(A_TIMEOUT 600)
  endif()
  add_executable(${name} ${A_SOURCES})
  tabrelle_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main tabrelle_testsupport ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  set(cmd $<TARGET_FILE:${name}>)
  if(A_LABEL STREQUAL "gui")
    # Each window test gets a display of its own: tests that read pixels back
    # from the screen must not see another test's windows over theirs.
    set(cmd ${CMAKE_SOURCE_DIR}/scripts/with-display ${cmd})
  endif()
  if(A_NETNS)
    set(cmd ${CMAKE_SOURCE_DIR}/scripts/in-netns ${cmd})
  endif()
  set(env "TABRELLE_BIN_DIR=${TABRELLE_BIN_DIR};TABRELLE_SOURCE_DIR=${CMAKE_SOURCE_DIR};TABRELLE_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;GTK_OVERLAY_SCROLLING=0;NO_AT_BRIDGE=1;${A_ENV}")
  set(entries ${name})
  set(filters "")
  if(A_SPLIT)
    list(JOIN A_SPLIT ":" taken)
    set(filters "-${taken}")
    set(n 0)
    foreach(f IN LISTS A_SPLIT)
      math(EXPR n "${n} + 1")
      list(APPEND entries ${name}_${n})
      list(APPEND filters "${f}")
    endforeach()
  endif()
  foreach(entry IN LISTS entries)
    add_test(NAME ${entry} COMMAND ${cmd})
    set(entry_env "${env}")
    if(A_SPLIT)
      list(POP_FRONT filters filter)
      set(entry_env "${env};GTEST_FILTER=${filter}")
    endif()
    set_tests_properties(${entry} PROPERTIES
      LABELS ${A_LABEL}
      TIMEOUT ${A_TIMEOUT}
      ENVIRONMENT "${entry_env}")
  endforeach()
endfunction()

# A Google Benchmark program in build/bench/, run by hand (never by the tests).
#   tabrelle_benchmark(name SOURCES ... [LIBS ...])
function(tabrelle_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  tabrelle_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
