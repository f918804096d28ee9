# One static library per module:
#   <module>/include/   public headers
#   <module>/source/    sources (*.c for cruntime, *.cpp elsewhere), private headers beside them
#   <module>/tests/     one GoogleTest executable <target>-tests, registered with CTest
#   <module>/bench/     one Google Benchmark executable <target>-bench; scripts/bench.sh builds and runs them (CI: --quick)
#   <module>/fuzz/      one libFuzzer executable <target>-fuzz-<file name> per file, only with QUORVEL_FUZZ=ON (clang);
#                       its seeds in <module>/fuzz/corpus/<file name>/
#
# quorvel_module(<target> [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...])

option(QUORVEL_FUZZ "Build the libFuzzer targets of the fuzz/ folders (needs clang: CC=clang-14 CXX=clang++-14)" OFF)
if(QUORVEL_FUZZ)
    if(NOT CMAKE_C_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUORVEL_FUZZ=ON needs clang: configure with CC=clang-14 CXX=clang++-14")
    endif()
    # Coverage instrumentation for every library the fuzzers link; the fuzzer's own main comes with -fsanitize=fuzzer.
    # Undefined behaviour stops the run as a crash would, so it leaves an input behind. clang 14 cannot emit the
    # function-type check beside the coverage counters of a coroutine ("Cannot represent a difference across
    # sections"), so that one check is left out.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

function(quorvel_project_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
        $<$<COMPILE_LANGUAGE:C>:-Wstrict-prototypes -Wmissing-prototypes>)
    # GCC 12's optimiser reports -Wrestrict inside libstdc++'s own inlined std::string concatenation (operator+ on
    # strings: overlapping memcpy ranges of impossible sizes), a false positive of that compiler alone. It is turned off
    # there, for C++ and the optimised flavours only; C code and every other compiler keep it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE
            $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>)
    endif()
endfunction()

function(quorvel_module target)
    cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
    set(dir "${CMAKE_CURRENT_SOURCE_DIR}")

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/source/*.c" "${dir}/source/*.cpp")
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${dir}/include" PRIVATE "${dir}/source")
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    quorvel_project_warnings(${target})

    if(QUORVEL_BUILD_TESTS AND IS_DIRECTORY "${dir}/tests")
        file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${dir}/tests/*.cpp" "${dir}/tests/*.c")
        add_executable(${target}-tests ${test_sources})
        target_include_directories(${target}-tests PRIVATE "${dir}/tests" "${dir}/source")
        target_link_libraries(${target}-tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
        target_compile_definitions(${target}-tests PRIVATE QUORVEL_PYTHON="${QUORVEL_PYTHON}")
        quorvel_project_warnings(${target}-tests)
        # Each test runs in its own process: a crash names its test, and state never leaks between tests.
        gtest_discover_tests(${target}-tests
            TEST_PREFIX "${target}."
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES TIMEOUT 120)
    endif()

    if(QUORVEL_BUILD_BENCHMARKS AND IS_DIRECTORY "${dir}/bench")
        file(GLOB_RECURSE bench_sources CONFIGURE_DEPENDS "${dir}/bench/*.cpp")
        add_executable(${target}-bench ${bench_sources})
        target_link_libraries(${target}-bench PRIVATE ${target} ${ARG_TEST_DEPS} benchmark::benchmark benchmark::benchmark_main)
        quorvel_project_warnings(${target}-bench)
    endif()

    if(QUORVEL_FUZZ AND IS_DIRECTORY "${dir}/fuzz")
        file(GLOB fuzz_sources CONFIGURE_DEPENDS "${dir}/fuzz/*.c" "${dir}/fuzz/*.cpp")
        foreach(fuzz_source IN LISTS fuzz_sources)
            get_filename_component(fuzz_name "${fuzz_source}" NAME_WE)
            add_executable(${target}-fuzz-${fuzz_name} "${fuzz_source}")
            target_include_directories(${target}-fuzz-${fuzz_name} PRIVATE "${dir}/source" "${dir}/tests")
            target_link_libraries(${target}-fuzz-${fuzz_name} PRIVATE ${target})
            target_link_options(${target}-fuzz-${fuzz_name} PRIVATE -fsanitize=fuzzer)
            quorvel_project_warnings(${target}-fuzz-${fuzz_name})
            # scripts/fuzz.sh reads where the target's seeds are from beside the executable.
            file(GENERATE OUTPUT "$<TARGET_FILE:${target}-fuzz-${fuzz_name}>.seeds"
                CONTENT "${dir}/fuzz/corpus/${fuzz_name}\n")
        endforeach()
    endif()
endfunction()
