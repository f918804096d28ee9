# Included by CTest (a directory's TEST_INCLUDE_FILES) for each GoogleTest executable that quorvel_add_gtest()
# registered: lists the executable's suites once per build of it and adds one test per suite, "<prefix><Suite>", run
# through cmake/run-gtest.py with --gtest_filter=<Suite>.*. The cases of a suite share one process, and so does
# whatever they start once per process.
#
# Set by the including file: quorvel_gtest_executable, quorvel_gtest_prefix, quorvel_gtest_python,
# quorvel_gtest_runner, quorvel_gtest_timeout, quorvel_gtest_workdir, quorvel_gtest_properties (the text of the
# properties every test gets), quorvel_gtest_suites_file (where the listing's result is kept), quorvel_gtest_self.

if(NOT EXISTS "${quorvel_gtest_executable}")
    add_test("${quorvel_gtest_prefix}NOT_BUILT" "${quorvel_gtest_executable}")
    return()
endif()

if(NOT EXISTS "${quorvel_gtest_suites_file}"
   OR "${quorvel_gtest_executable}" IS_NEWER_THAN "${quorvel_gtest_suites_file}"
   OR "${quorvel_gtest_self}" IS_NEWER_THAN "${quorvel_gtest_suites_file}")
    execute_process(COMMAND "${quorvel_gtest_executable}" --gtest_list_tests
        WORKING_DIRECTORY "${quorvel_gtest_workdir}"
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE listing_errors
        RESULT_VARIABLE listing_result
        TIMEOUT 60)
    set(runner "[==[${quorvel_gtest_python}]==] [==[${quorvel_gtest_runner}]==]")
    math(EXPR runner_timeout "${quorvel_gtest_timeout} - 5")
    set(tests "")
    if(NOT listing_result EQUAL 0)
        # The listing failed: one test that runs it again shows why.
        set(name "${quorvel_gtest_prefix}NOT_LISTED")
        string(APPEND tests "add_test([==[${name}]==] [==[${quorvel_gtest_executable}]==] --gtest_list_tests)\n")
        string(APPEND tests "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY "
            "[==[${quorvel_gtest_workdir}]==] ${quorvel_gtest_properties})\n")
    else()
        string(REPLACE ";" "\\;" listing "${listing}")
        string(REPLACE "\n" ";" lines "${listing}")
        set(suite "")
        set(suites "")
        foreach(line IN LISTS lines)
            if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
                set(suite "${CMAKE_MATCH_1}")
                # A suite whose own name is disabled runs nothing.
                if(suite MATCHES "(^|/)DISABLED_")
                    set(suite "")
                endif()
            elseif(suite AND line MATCHES "^  ([^ ]+)( +#.*)?$")
                # Only suites with a case that runs are registered.
                if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
                    list(FIND suites "${suite}" known)
                    if(known EQUAL -1)
                        list(APPEND suites "${suite}")
                    endif()
                endif()
            endif()
        endforeach()
        foreach(suite IN LISTS suites)
            set(name "${quorvel_gtest_prefix}${suite}")
            # ":" separates a filter's patterns, and typed suites are named after their types ("a::B"): "?" stands
            # for each.
            string(REPLACE ":" "?" filter "${suite}")
            string(APPEND tests "add_test([==[${name}]==] ${runner} --timeout ${runner_timeout} --require-cases -- "
                "[==[${quorvel_gtest_executable}]==] [==[--gtest_filter=${filter}.*]==])\n")
            string(APPEND tests "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY "
                "[==[${quorvel_gtest_workdir}]==] TIMEOUT ${quorvel_gtest_timeout} ${quorvel_gtest_properties})\n")
        endforeach()
    endif()
    file(WRITE "${quorvel_gtest_suites_file}" "${tests}")
endif()
include("${quorvel_gtest_suites_file}")
