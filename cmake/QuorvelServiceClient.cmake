# quorvel_service_client(<target> DESCRIPTION <file> [FOLDER <name>])
# Generates a service client's C++ from its checked-in description with tools/codegen/service_client.py into
# <binary dir>/<name> (default "generated"; include/ and source/), and adds it to <target> (made before by
# quorvel_module). The list of files comes from the generator itself (--list); the description is checked when CMake
# configures.
function(quorvel_service_client target)
    cmake_parse_arguments(ARG "" "DESCRIPTION;FOLDER" "" ${ARGN})
    if(NOT ARG_FOLDER)
        set(ARG_FOLDER generated)
    endif()
    set(generator "${PROJECT_SOURCE_DIR}/tools/codegen/service_client.py")
    set(generated "${CMAKE_CURRENT_BINARY_DIR}/${ARG_FOLDER}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_DESCRIPTION}" "${generator}")
    execute_process(
        COMMAND "${QUORVEL_PYTHON}" "${generator}" "${ARG_DESCRIPTION}" --out "${generated}" --list
        OUTPUT_VARIABLE outputs
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" outputs "${outputs}")
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND "${QUORVEL_PYTHON}" "${generator}" "${ARG_DESCRIPTION}" --out "${generated}"
        DEPENDS "${ARG_DESCRIPTION}" "${generator}"
        COMMENT "service_client: C++ of ${ARG_DESCRIPTION}"
        VERBATIM)
    target_sources(${target} PRIVATE ${outputs})
    target_include_directories(${target} PUBLIC "${generated}/include")
endfunction()
