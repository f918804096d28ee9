# Run by cmake --install: makes the installed desktop entry the handler of quorvel: URLs. update-desktop-database
# indexes the entries of <prefix>/share/applications by their MIME types; xdg-mime records the default handler in
# the user's mimeapps.list ($XDG_CONFIG_HOME). A missing tool is reported and skipped; inside a DESTDIR (a package
# being staged) nothing is registered.
set(applications "${CMAKE_INSTALL_PREFIX}/share/applications")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
    message(STATUS "Not registering the desktop entry: installing into DESTDIR $ENV{DESTDIR}")
else()
    find_program(QUORVEL_UPDATE_DESKTOP_DATABASE update-desktop-database)
    if(QUORVEL_UPDATE_DESKTOP_DATABASE)
        execute_process(COMMAND "${QUORVEL_UPDATE_DESKTOP_DATABASE}" -q "${applications}" RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(WARNING "update-desktop-database ${applications} failed: ${result}")
        endif()
    else()
        message(WARNING "update-desktop-database not found (Debian: desktop-file-utils); the MIME cache is not updated")
    endif()
    find_program(QUORVEL_XDG_MIME xdg-mime)
    if(QUORVEL_XDG_MIME)
        execute_process(
            COMMAND "${QUORVEL_XDG_MIME}" default com.quorvel.client.desktop x-scheme-handler/quorvel
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(WARNING "xdg-mime default com.quorvel.client.desktop x-scheme-handler/quorvel failed: ${result}")
        endif()
    else()
        message(WARNING "xdg-mime not found (Debian: xdg-utils); quorvel: URLs are not handed to the client")
    endif()
    message(STATUS "Registered com.quorvel.client.desktop as the handler of quorvel: URLs")
endif()
