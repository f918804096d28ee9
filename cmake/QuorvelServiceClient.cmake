# quorvel_service_client(<target> DESCRIPTION <file> [FOLDER <name>] [RULE_SET <file>])
# Generates a service client's C++ from its checked-in description with tools/codegen/service_client.py into
# <binary dir>/<name> (default "generated"; include/, source/ and tests/support/), and adds it to <target> (made
# before by quorvel_module): the sources and include/ to the library, tests/ to the include path of <target>-tests
# and <target>-bench where they exist. The list of files comes from the generator itself (--list); the description is
# checked when CMake configures, and a test (<target>.regenerated) checks that the generated tree is what the
# description gives. RULE_SET compacts the endpoint rule set into the library as the description's
# client.ruleSetSymbol (tools/codegen/rule_set.py).
function(quorvel_service_client target)
    cmake_parse_arguments(ARG "" "DESCRIPTION;FOLDER;RULE_SET" "" ${ARGN})
    if(NOT ARG_FOLDER)
        set(ARG_FOLDER generated)
    endif()
    set(codegen "${PROJECT_SOURCE_DIR}/tools/codegen")
    set(generator "${codegen}/service_client.py")
    set(generated "${CMAKE_CURRENT_BINARY_DIR}/${ARG_FOLDER}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${ARG_DESCRIPTION}" "${generator}" "${codegen}/client_class.py")
    execute_process(
        COMMAND "${QUORVEL_PYTHON}" "${generator}" "${ARG_DESCRIPTION}" --out "${generated}" --list
        OUTPUT_VARIABLE outputs
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" outputs "${outputs}")
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND "${QUORVEL_PYTHON}" "${generator}" "${ARG_DESCRIPTION}" --out "${generated}"
        DEPENDS "${ARG_DESCRIPTION}" "${generator}" "${codegen}/client_class.py"
        COMMENT "service_client: C++ of ${ARG_DESCRIPTION}"
        VERBATIM)
    set(library_outputs ${outputs})
    list(FILTER library_outputs EXCLUDE REGEX "^${generated}/tests/")
    set(test_outputs ${outputs})
    list(FILTER test_outputs INCLUDE REGEX "^${generated}/tests/")
    target_sources(${target} PRIVATE ${library_outputs})
    target_include_directories(${target} PUBLIC "${generated}/include")
    if(test_outputs)
        foreach(user IN ITEMS ${target}-tests ${target}-bench)
            if(TARGET ${user})
                target_sources(${user} PRIVATE ${test_outputs})
                target_include_directories(${user} PRIVATE "${generated}/tests")
            endif()
        endforeach()
    endif()

    # Regenerating from the description reproduces the generated tree, file for file.
    if(QUORVEL_BUILD_TESTS)
        add_test(NAME ${target}.regenerated
            COMMAND "${QUORVEL_PYTHON}" "${codegen}/tests/check_generated.py" "${ARG_DESCRIPTION}" "${generated}")
    endif()

    if(ARG_RULE_SET)
        execute_process(
            COMMAND "${QUORVEL_PYTHON}" "${generator}" "${ARG_DESCRIPTION}" --rule-set-symbol
            OUTPUT_VARIABLE symbol
            OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        set(rule_set_source "${generated}/source/RuleSet.cpp")
        add_custom_command(
            OUTPUT "${rule_set_source}"
            COMMAND "${QUORVEL_PYTHON}" "${codegen}/rule_set.py" "${ARG_RULE_SET}" "${rule_set_source}" "${symbol}"
            DEPENDS "${ARG_RULE_SET}" "${codegen}/rule_set.py"
            COMMENT "rule_set: ${ARG_RULE_SET}"
            VERBATIM)
        target_sources(${target} PRIVATE "${rule_set_source}")
    endif()
endfunction()
