# libFuzzer targets, one layout for every part.
#
#   kelvora_fuzz_target(NAME <name> SOURCES <files> LIBS <targets>)
#
# The sources define LLVMFuzzerTestOneInput; the saved corpus lives in
# <part>/fuzz/corpus/<name>/ beside the target's source.
# - Normal build (any compiler): <name>-replay runs every corpus file once, as
#   the CTest fuzz.<name>, so make test replays what fuzzing found in seconds.
# - With -DKELVORA_FUZZ=ON (clang, a build folder of its own, see scripts/fuzz):
#   <name> is the fuzzer itself; every target and corpus is listed in
#   fuzz-targets.txt of the build folder for scripts/fuzz to run.

option(KELVORA_FUZZ "Build the libFuzzer targets instead of their corpus replays (clang only)" OFF)
set(KELVORA_FUZZ_LIST "${CMAKE_BINARY_DIR}/fuzz-targets.txt")
file(WRITE "${KELVORA_FUZZ_LIST}" "")

if(KELVORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KELVORA_FUZZ needs clang: configure with CC=clang CXX=clang++ (scripts/fuzz does)")
  endif()
  # Everything the targets link is instrumented for coverage and checked by the sanitizers.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
endif()

function(kelvora_fuzz_target)
  cmake_parse_arguments(FUZZ "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT FUZZ_NAME OR NOT FUZZ_SOURCES)
    message(FATAL_ERROR "kelvora_fuzz_target needs NAME and SOURCES")
  endif()
  set(corpus "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${FUZZ_NAME}")
  if(NOT IS_DIRECTORY "${corpus}")
    message(FATAL_ERROR "fuzz target ${FUZZ_NAME} has no corpus folder ${corpus}")
  endif()
  if(KELVORA_FUZZ)
    add_executable(${FUZZ_NAME} ${FUZZ_SOURCES})
    target_link_options(${FUZZ_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${FUZZ_NAME} PRIVATE ${FUZZ_LIBS})
    file(APPEND "${KELVORA_FUZZ_LIST}" "${FUZZ_NAME}\t${CMAKE_CURRENT_BINARY_DIR}/${FUZZ_NAME}\t${corpus}\n")
  else()
    add_executable(${FUZZ_NAME}-replay ${FUZZ_SOURCES} "${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp")
    target_link_libraries(${FUZZ_NAME}-replay PRIVATE ${FUZZ_LIBS})
    add_test(NAME fuzz.${FUZZ_NAME} COMMAND ${FUZZ_NAME}-replay "${corpus}")
    set_tests_properties(fuzz.${FUZZ_NAME} PROPERTIES LABELS fuzz)
  endif()
endfunction()
