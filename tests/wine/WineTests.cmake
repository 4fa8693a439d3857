# The Windows build's tests run under Wine in a private prefix of the build
# directory. Simulators reach the test programs through vantor-sim-bridge and
# the command line is compared with vantor-sim, vantorctl and the bridge of a
# host build, found in VANTOR_HOST_TOOLS_DIR.
set(VANTOR_HOST_TOOLS_DIR "" CACHE PATH "A host build directory with vantor-sim and vantor-sim-bridge")
if(NOT VANTOR_HOST_TOOLS_DIR)
    message(FATAL_ERROR "The Windows tests need -DVANTOR_HOST_TOOLS_DIR=<a host build directory>")
endif()
find_program(VANTOR_WINE wine REQUIRED)

set(VANTOR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# The test programs that link Qt find its DLLs and the C++ runtime's where
# they were built, through Wine's PATH.
set(VANTOR_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/run.sh)
if(VANTOR_WINDOWS_DLL_DIRS)
    string(JOIN ":" vantor_wine_dll_path ${VANTOR_WINDOWS_DLL_DIRS})
    list(APPEND VANTOR_WINE_RUN --dll-path ${vantor_wine_dll_path})
endif()

add_test(NAME wine.prefix COMMAND ${CMAKE_CURRENT_LIST_DIR}/make-prefix.sh ${VANTOR_WINE_PREFIX})
set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300 LABELS waits
    PROCESSORS 2)

# Each test program runs whole; a failing case shows in its output. They spend
# their time waiting on the line, so test.sh runs them side by side ("waits"),
# two slots each, so that no more than a few Wine processes start at once;
# two that point the same COM port of the prefix at their simulators never
# run together. The longest start first (COST); the command line's download,
# whose speed suffers most beside other Wine programs, comes last.
function(vantor_add_wine_tests target timeout ports)
    math(EXPR whole "${timeout} * 8")
    if(NOT ports)
        add_test(NAME wine.${target}
            COMMAND ${VANTOR_WINE_RUN} --prefix ${VANTOR_WINE_PREFIX} -- $<TARGET_FILE:${target}>)
        set_tests_properties(wine.${target} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${whole}
            LABELS waits PROCESSORS 2)
        return()
    endif()
    foreach(port IN LISTS ports)
        add_test(NAME wine.${target}.COM${port}
            COMMAND ${VANTOR_WINE_RUN} --prefix ${VANTOR_WINE_PREFIX}
                    --bridge ${VANTOR_HOST_TOOLS_DIR}/vantor-sim-bridge --com ${port}
                    -- $<TARGET_FILE:${target}>)
        set_tests_properties(wine.${target}.COM${port} PROPERTIES
            FIXTURES_REQUIRED wine TIMEOUT ${whole} LABELS waits PROCESSORS 2
            RESOURCE_LOCK COM${port} COST ${timeout})
    endforeach()
endfunction()

# The command line program itself under Wine, against the host's simulator.
add_test(NAME wine.vantorctl
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/vantorctl.sh ${VANTOR_WINE_PREFIX} ${VANTOR_HOST_TOOLS_DIR}
            $<TARGET_FILE:vantorctl>)
set_tests_properties(wine.vantorctl PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300 LABELS waits
    PROCESSORS 2 RESOURCE_LOCK COM12)

# A COM port that appears while vantorctl.exe watches is noticed and
# downloaded from.
add_test(NAME wine.plug_in
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/plug-in.sh ${CMAKE_BINARY_DIR}/wineprefix-plug-in
            ${VANTOR_HOST_TOOLS_DIR} $<TARGET_FILE:vantorctl>)
set_tests_properties(wine.plug_in PROPERTIES TIMEOUT 300 LABELS waits PROCESSORS 2)

if(VANTOR_GUI)
    # The program in real Wine windows on an X server, driven by input events,
    # in a prefix of its own; its screenshots go to tests/wine-e2e/.
    string(JOIN ":" vantor_e2e_dll_path ${VANTOR_WINDOWS_DLL_DIRS})
    add_test(NAME wine.gui_end_to_end
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/gui-e2e.sh ${CMAKE_BINARY_DIR}/wineprefix-e2e
                ${VANTOR_HOST_TOOLS_DIR} $<TARGET_FILE:vantor-util> $<TARGET_FILE:vantorctl>
                ${vantor_e2e_dll_path} ${CMAKE_CURRENT_BINARY_DIR}/wine-e2e)
    set_tests_properties(wine.gui_end_to_end PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900
        LABELS waits PROCESSORS 2 COST 600)

    # The setup installed silently into a fresh prefix, run, and uninstalled.
    if(VANTOR_SETUP)
        add_test(NAME wine.setup
            COMMAND ${CMAKE_CURRENT_LIST_DIR}/setup.sh ${CMAKE_BINARY_DIR}/wineprefix-setup
                    ${VANTOR_SETUP} ${PROJECT_VERSION}
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/foreign-lxn.igc)
        set_tests_properties(wine.setup PROPERTIES TIMEOUT 600 LABELS waits PROCESSORS 2
            COST 300)
    endif()
endif()
