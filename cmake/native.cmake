# Native Linux build of the platform-free code: unit tests (run under ASan/UBSan) and benchmarks.
option(ORBALUX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
if(ORBALUX_SANITIZE)
  set(san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(orbalux_core PUBLIC ${san})
  target_link_options(orbalux_core PUBLIC ${san})
endif()

find_package(GTest REQUIRED)
file(GLOB_RECURSE NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*.cpp)
add_executable(native_tests ${NATIVE_TESTS})
target_link_libraries(native_tests PRIVATE prescan_core orbalux_core GTest::gtest_main)
target_include_directories(native_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_test(NAME native_tests COMMAND native_tests)

# Simulator core (platform-free part of the scanner stand-in), tested natively too.
add_subdirectory(outside/scanner)
if(ORBALUX_SANITIZE)
  target_compile_options(scanner_sim_core PUBLIC ${san})
  target_link_options(scanner_sim_core PUBLIC ${san})
endif()
file(GLOB SIM_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/outside/scanner/*.cpp)
add_executable(scanner_sim_tests ${SIM_TESTS})
target_link_libraries(scanner_sim_tests PRIVATE scanner_sim_core GTest::gtest_main)
add_test(NAME scanner_sim_tests COMMAND scanner_sim_tests)

find_package(benchmark QUIET)
file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
if(benchmark_FOUND AND BENCH_SOURCES AND NOT ORBALUX_SANITIZE)
  add_executable(kernel_bench ${BENCH_SOURCES})
  target_link_libraries(kernel_bench PRIVATE orbalux_core benchmark::benchmark benchmark::benchmark_main)
endif()

# The parsers of outside input under libFuzzer (fuzz/, a clang project of its own; see fuzz/README.md):
# built beside the sanitized tests when clang++ and its fuzzer runtime are there, and run for a
# few seconds by CTest from the seeds into a corpus kept in the build tree.
find_program(CLANGXX NAMES clang++)
if(ORBALUX_SANITIZE AND CLANGXX)
  set(probe ${CMAKE_BINARY_DIR}/fuzz_probe.cpp)
  file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${CLANGXX} -fsanitize=fuzzer,address,undefined ${probe} -o ${CMAKE_BINARY_DIR}/fuzz_probe
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
endif()
if(ORBALUX_SANITIZE AND CLANGXX AND probe_result EQUAL 0)
  include(ExternalProject)
  set(FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
  ExternalProject_Add(preview_fuzz
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
    BINARY_DIR ${FUZZ_DIR}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  file(MAKE_DIRECTORY ${FUZZ_DIR}/corpus)
  add_test(NAME preview_bitmap_fuzz
           COMMAND ${FUZZ_DIR}/preview_bitmap_fuzz -max_total_time=10 -artifact_prefix=${FUZZ_DIR}/
                   ${FUZZ_DIR}/corpus ${CMAKE_SOURCE_DIR}/fuzz/seeds/preview_bitmap)
  file(MAKE_DIRECTORY ${FUZZ_DIR}/settings_corpus)
  add_test(NAME settings_file_fuzz
           COMMAND ${FUZZ_DIR}/settings_file_fuzz -max_total_time=10 -artifact_prefix=${FUZZ_DIR}/settings-
                   ${FUZZ_DIR}/settings_corpus ${CMAKE_SOURCE_DIR}/fuzz/seeds/settings_file)
  # The COLORB file, the profile's texts, the capability containers, the scanner's replies and the
  # host's structures: 5 seconds each, seeds fuzz/seeds/<name>, corpus and crashes fuzz/<name>*.
  foreach(name colour_balance profile_fields capability_container scanner_reply host_structures)
    file(MAKE_DIRECTORY ${FUZZ_DIR}/${name}_corpus)
    add_test(NAME ${name}_fuzz
             COMMAND ${FUZZ_DIR}/${name}_fuzz -max_total_time=5 -artifact_prefix=${FUZZ_DIR}/${name}-
                     ${FUZZ_DIR}/${name}_corpus ${CMAKE_SOURCE_DIR}/fuzz/seeds/${name})
  endforeach()
elseif(ORBALUX_SANITIZE)
  message(STATUS "clang++ with its fuzzer runtime not found: the fuzzers are not built")
endif()
