# The Windows build's package: what is installed, the portable zip and the
# setup (NSIS), made from one staged folder so that both hold the same files.
#   build-win/vantor-util-VERSION-windows-x64.zip
#   build-win/vantor-util-VERSION-setup.exe         (where makensis is found)

set(VANTOR_PACKAGE_NAME vantor-util-${PROJECT_VERSION}-windows-x64)

install(TARGETS vantorctl RUNTIME DESTINATION .)
install(FILES packaging/windows/README.txt DESTINATION .)
if(NOT VANTOR_GUI)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME ${VANTOR_PACKAGE_NAME})
    return()
endif()
install(TARGETS vantor-util RUNTIME DESTINATION .)

# Where the DLLs the programs import are found: Qt's, and the C++ runtime's
# beside the compiler. Anything imported from elsewhere must be Windows' own.
get_target_property(vantor_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT vantor_qt_core_dll)
    get_target_property(vantor_qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(vantor_qt_bin ${vantor_qt_core_dll} DIRECTORY)
get_filename_component(vantor_qt_prefix ${vantor_qt_bin} DIRECTORY)
set(vantor_dll_dirs ${vantor_qt_bin})
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
        get_filename_component(found_dir ${found} DIRECTORY)
        list(APPEND vantor_dll_dirs ${found_dir})
    endif()
endforeach()
list(REMOVE_DUPLICATES vantor_dll_dirs)
set(VANTOR_WINDOWS_DLL_DIRS ${vantor_dll_dirs} CACHE INTERNAL "")
set(VANTOR_QT_PLUGIN_DIR ${vantor_qt_prefix}/plugins CACHE INTERNAL "")

find_program(VANTOR_MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
find_program(VANTOR_MINGW_STRIP x86_64-w64-mingw32-strip REQUIRED)
# The plugins the program loads at run time (no import names them): the
# Windows platform and style; the offscreen platform for running without a
# desktop.
set(vantor_plugins platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll)
if(TARGET Qt6::Network)
    list(APPEND vantor_plugins tls/qschannelbackend.dll)
endif()
install(CODE "
    set(VANTOR_DEPLOY_DIR \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(VANTOR_DLL_DIRS \"${vantor_dll_dirs}\")
    set(VANTOR_PLUGIN_DIR \"${vantor_qt_prefix}/plugins\")
    set(VANTOR_PLUGINS \"${vantor_plugins}\")
    set(VANTOR_OBJDUMP \"${VANTOR_MINGW_OBJDUMP}\")
    set(VANTOR_STRIP \"${VANTOR_MINGW_STRIP}\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/WindowsDeploy.cmake\")
")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${VANTOR_PACKAGE_NAME})

# The staged folder, the zip and the setup, made with every build.
set(vantor_stage ${CMAKE_BINARY_DIR}/package/${VANTOR_PACKAGE_NAME})
set(vantor_zip ${CMAKE_BINARY_DIR}/${VANTOR_PACKAGE_NAME}.zip)
add_custom_command(OUTPUT ${vantor_zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/package
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${vantor_stage}
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package
            ${CMAKE_COMMAND} -E tar cf ${vantor_zip} --format=zip -- ${VANTOR_PACKAGE_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS vantor-util vantorctl ${CMAKE_SOURCE_DIR}/cmake/WindowsDeploy.cmake
        ${CMAKE_SOURCE_DIR}/packaging/windows/README.txt
    COMMENT "Staging the Windows package and its zip"
    VERBATIM)
set(vantor_package_outputs ${vantor_zip})

find_program(VANTOR_MAKENSIS makensis)
if(VANTOR_MAKENSIS)
    set(VANTOR_SETUP ${CMAKE_BINARY_DIR}/vantor-util-${PROJECT_VERSION}-setup.exe)
    set(VANTOR_SETUP ${VANTOR_SETUP} CACHE INTERNAL "")
    add_custom_command(OUTPUT ${VANTOR_SETUP}
        COMMAND ${CMAKE_COMMAND} -DSTAGE=${vantor_stage}
            -DOUT=${CMAKE_BINARY_DIR}/package/files.nsh
            -P ${CMAKE_SOURCE_DIR}/cmake/WindowsSetupFiles.cmake
        COMMAND ${VANTOR_MAKENSIS} -V2 -NOCD
            -DVERSION=${PROJECT_VERSION}
            -DSTAGE=${vantor_stage}
            -DFILES=${CMAKE_BINARY_DIR}/package/files.nsh
            -DICON=${CMAKE_SOURCE_DIR}/resources/vantor-util.ico
            -DOUTFILE=${VANTOR_SETUP}
            ${CMAKE_SOURCE_DIR}/packaging/windows/vantor-util.nsi
        DEPENDS ${vantor_zip} ${CMAKE_SOURCE_DIR}/packaging/windows/vantor-util.nsi
            ${CMAKE_SOURCE_DIR}/cmake/WindowsSetupFiles.cmake
            ${CMAKE_SOURCE_DIR}/resources/vantor-util.ico
        COMMENT "Making the Windows setup"
        VERBATIM)
    list(APPEND vantor_package_outputs ${VANTOR_SETUP})
endif()
add_custom_target(windows_package ALL DEPENDS ${vantor_package_outputs})
