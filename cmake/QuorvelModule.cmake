# One static library per module:
#   <module>/include/   public headers
#   <module>/source/    sources (*.c for cruntime, *.cpp elsewhere), private headers beside them
#   <module>/tests/     one GoogleTest executable <target>-tests, one CTest test per suite (quorvel_add_gtest)
#   <module>/bench/     one Google Benchmark executable <target>-bench, registered with CTest (label "bench") to run once
#                       with a tiny minimum time; scripts/bench.sh builds and measures them in the release flavour
#   <module>/fuzz/      one libFuzzer executable <target>-fuzz-<file name> per file, only with QUORVEL_FUZZ=ON (clang);
#                       its seeds in <module>/fuzz/corpus/<file name>/
#
# quorvel_module(<target> [UNITY] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...] [TEST_OPTIONS ...])
#   A C++ library's sources compile in unity batches (quorvel_unity()), as its tests and benchmarks always do; UNITY
#   asks for it where the library has C sources.
#   TEST_OPTIONS go to quorvel_add_gtest() for the tests executable (TIMEOUT, LABELS, ENVIRONMENT, RUN_SERIAL).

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
    # Every fuzz target and only what they link (scripts/fuzz.sh --build).
    add_custom_target(fuzz-targets)
endif()

option(QUORVEL_UNITY "Compile the tests', the benchmarks' and the C++ libraries' sources in unity batches" ON)

# Test and benchmark sources and the C++ libraries' sources compile in unity batches: the headers and the templates
# their files share (GoogleTest's, the coroutines', the model's, the runtimes') are parsed and instantiated once a batch
# rather than once a file, which is most of such a file's compile time. A file whose file-local names clash with
# another's of its target compiles on its own: cmake/unity-excluded.txt lists those, one path from the top of the tree
# a line. By default a target's files make one batch: the files of a target share most of what they instantiate (a
# client's tests in two batches of 16 took 1.7 times the compile of one batch of 32), so one batch is the cheapest full
# build. QUORVEL_UNITY_BATCH_SIZE sets a batch's files where less should rebuild after an edit.
set(QUORVEL_UNITY_BATCH_SIZE 0 CACHE STRING "Source files in one unity batch (0: all of a target's files in one)")
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/unity-excluded.txt" QUORVEL_UNITY_EXCLUDED REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/unity-excluded.txt")
function(quorvel_unity target)
    if(NOT QUORVEL_UNITY)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
        UNITY_BUILD_BATCH_SIZE ${QUORVEL_UNITY_BATCH_SIZE})
    # In a batch every file but the batch's own is an included one, so GCC takes a coroutine frame or a lambda that
    # holds a file-local type for a header's type with internal linkage; within one batch it is none. The warning is
    # GCC's own (clang knows no such option and refuses it).
    target_compile_options(${target} PRIVATE
        $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
        file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${path}")
        list(FIND QUORVEL_UNITY_EXCLUDED "${path}" excluded)
        if(NOT excluded EQUAL -1)
            set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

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

# quorvel_add_gtest(<executable> PREFIX <prefix> [TIMEOUT <seconds>] [COST <n>] [LABELS ...] [ENVIRONMENT ...] [RUN_SERIAL])
# Registers one CTest test per GoogleTest suite of <executable>, named "<prefix><Suite>" and run as one process with
# --gtest_filter=<Suite>.* through cmake/run-gtest.py, which names the case that was running when the process
# crashed, ended with a sanitizer's report or ran out of time. The suites are listed when CTest starts, once per build
# of the executable (cmake/QuorvelGTestSuites.cmake). TIMEOUT is each suite's limit (default 300 s).
function(quorvel_add_gtest target)
    cmake_parse_arguments(ARG "RUN_SERIAL" "PREFIX;TIMEOUT;COST" "LABELS;ENVIRONMENT" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(properties "")
    if(ARG_LABELS)
        string(APPEND properties " LABELS [==[${ARG_LABELS}]==]")
    endif()
    if(ARG_ENVIRONMENT)
        string(APPEND properties " ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]")
    endif()
    if(ARG_RUN_SERIAL)
        string(APPEND properties " RUN_SERIAL TRUE")
    endif()
    # A fresh tree has no timings yet: a long test given a cost starts first instead of last.
    if(ARG_COST)
        string(APPEND properties " COST ${ARG_COST}")
    endif()
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}-ctest.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(quorvel_gtest_executable [==[$<TARGET_FILE:${target}>]==])
set(quorvel_gtest_prefix [==[${ARG_PREFIX}]==])
set(quorvel_gtest_python [==[${QUORVEL_PYTHON}]==])
set(quorvel_gtest_runner [==[${PROJECT_SOURCE_DIR}/cmake/run-gtest.py]==])
set(quorvel_gtest_timeout ${ARG_TIMEOUT})
set(quorvel_gtest_workdir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(quorvel_gtest_properties [===[${properties}]===])
set(quorvel_gtest_suites_file [==[${CMAKE_CURRENT_BINARY_DIR}/${target}-suites.cmake]==])
set(quorvel_gtest_self [==[${include_file}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/QuorvelGTestSuites.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

function(quorvel_module target)
    cmake_parse_arguments(ARG "UNITY" "" "PUBLIC_DEPS;PRIVATE_DEPS;TEST_DEPS;TEST_OPTIONS" ${ARGN})
    set(dir "${CMAKE_CURRENT_SOURCE_DIR}")

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/source/*.c" "${dir}/source/*.cpp")
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${dir}/include" PRIVATE "${dir}/source")
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    quorvel_project_warnings(${target})
    # A C++ library compiles in unity batches; the C runtime's files, whose file-local names are alike by convention,
    # compile one by one.
    set(c_sources ${sources})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    if(ARG_UNITY OR NOT c_sources)
        quorvel_unity(${target})
    endif()

    if(QUORVEL_BUILD_TESTS AND IS_DIRECTORY "${dir}/tests")
        file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${dir}/tests/*.cpp" "${dir}/tests/*.c")
        add_executable(${target}-tests ${test_sources})
        target_include_directories(${target}-tests PRIVATE "${dir}/tests" "${dir}/source")
        target_link_libraries(${target}-tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
        target_compile_definitions(${target}-tests PRIVATE QUORVEL_PYTHON="${QUORVEL_PYTHON}")
        quorvel_project_warnings(${target}-tests)
        quorvel_unity(${target}-tests)
        quorvel_add_gtest(${target}-tests PREFIX "${target}." ${ARG_TEST_OPTIONS})
    endif()

    if(QUORVEL_BUILD_BENCHMARKS AND IS_DIRECTORY "${dir}/bench")
        file(GLOB_RECURSE bench_sources CONFIGURE_DEPENDS "${dir}/bench/*.cpp")
        add_executable(${target}-bench ${bench_sources})
        target_link_libraries(${target}-bench PRIVATE ${target} ${ARG_TEST_DEPS} benchmark::benchmark benchmark::benchmark_main)
        quorvel_project_warnings(${target}-bench)
        quorvel_unity(${target}-bench)
        # Run once by the test command with a tiny minimum time, so the benchmarks keep building and running; their
        # figures mean nothing in this tree (scripts/bench.sh measures in the release flavour). Google Benchmark ends
        # with status 0 when a benchmark reports an error: its report says so. A benchmark that fixes its own
        # iterations or minimum time takes the least of them under the sanitizers (QUORVEL_BENCH_SMOKE).
        target_compile_definitions(${target}-bench PRIVATE QUORVEL_BENCH_SMOKE=$<BOOL:${QUORVEL_SANITIZE}>)
        if(QUORVEL_BUILD_TESTS)
            add_test(NAME ${target}-bench
                COMMAND ${QUORVEL_TEST_RUNNER} --timeout 295 --
                    $<TARGET_FILE:${target}-bench> --benchmark_min_time=0.001)
            set_tests_properties(${target}-bench PROPERTIES
                LABELS bench
                TIMEOUT 300
                FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
        endif()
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
            add_dependencies(fuzz-targets ${target}-fuzz-${fuzz_name})
            # scripts/fuzz.sh reads where the target's seeds are from beside the executable.
            file(GENERATE OUTPUT "$<TARGET_FILE:${target}-fuzz-${fuzz_name}>.seeds"
                CONTENT "${dir}/fuzz/corpus/${fuzz_name}\n")
        endforeach()
    endif()
endfunction()

# quorvel_library_soname(<variable> <pkg-config prefix>): the soname of the first library that pkg_check_modules found
# under the prefix, for a module that opens that library with dlopen() when first needed instead of linking it.
function(quorvel_library_soname variable prefix)
    list(GET ${prefix}_LINK_LIBRARIES 0 file)
    execute_process(COMMAND objdump -p "${file}" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
    string(REGEX MATCH "SONAME +([^\n]+)" found "${headers}")
    if(NOT status EQUAL 0 OR NOT CMAKE_MATCH_1)
        message(FATAL_ERROR "no soname in ${file}")
    endif()
    set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
