# Run at install time in the Windows build (cmake/WindowsPackage.cmake): puts
# beside the programs in VANTOR_DEPLOY_DIR the Qt plugins named in
# VANTOR_PLUGINS and every DLL that a program or DLL there imports from
# VANTOR_DLL_DIRS, found with objdump, then strips them all. An import that is
# neither found there nor one of Windows' own DLLs fails the install: the
# package must run on a Windows PC with nothing else installed.

cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST), in the install script's context

# Windows' own DLLs, as the programs, Qt and the C++ runtime import them.
set(windows_dlls
    advapi32 authz bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 d3d12 d3d9 dnsapi dwmapi
    dwrite dxgi gdi32 imm32 iphlpapi kernel32 mpr msvcrt ncrypt netapi32 ntdll ole32
    oleaut32 opengl32 secur32 setupapi shcore shell32 shlwapi user32 userenv uxtheme
    version winmm winspool.drv ws2_32 wtsapi32)

foreach(plugin IN LISTS VANTOR_PLUGINS)
    get_filename_component(plugin_dir ${plugin} DIRECTORY)
    if(NOT EXISTS ${VANTOR_PLUGIN_DIR}/${plugin})
        message(FATAL_ERROR "Qt plugin ${plugin} not found in ${VANTOR_PLUGIN_DIR}")
    endif()
    file(COPY ${VANTOR_PLUGIN_DIR}/${plugin} DESTINATION ${VANTOR_DEPLOY_DIR}/${plugin_dir})
endforeach()

file(GLOB_RECURSE queue ${VANTOR_DEPLOY_DIR}/*.exe ${VANTOR_DEPLOY_DIR}/*.dll)
set(seen "")
while(queue)
    list(POP_FRONT queue binary)
    execute_process(COMMAND ${VANTOR_OBJDUMP} -p ${binary}
        OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "objdump could not read ${binary}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    foreach(line IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${line}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" lower)
        if(lower IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${lower})
        set(found "")
        foreach(dir IN LISTS VANTOR_DLL_DIRS)
            file(GLOB candidates ${dir}/*.dll)
            foreach(candidate IN LISTS candidates)
                get_filename_component(candidate_name ${candidate} NAME)
                string(TOLOWER "${candidate_name}" candidate_lower)
                if(candidate_lower STREQUAL lower)
                    set(found ${candidate})
                    break()
                endif()
            endforeach()
            if(found)
                break()
            endif()
        endforeach()
        if(found)
            file(COPY ${found} DESTINATION ${VANTOR_DEPLOY_DIR})
            get_filename_component(found_name ${found} NAME)
            list(APPEND queue ${VANTOR_DEPLOY_DIR}/${found_name})
            continue()
        endif()
        string(REGEX REPLACE "\\.dll$" "" stem "${lower}")
        if(NOT stem IN_LIST windows_dlls AND NOT lower MATCHES "^(api|ext)-ms-win-")
            get_filename_component(binary_name ${binary} NAME)
            message(FATAL_ERROR "${binary_name} imports ${name}, which is neither in the package "
                                "nor one of Windows' own DLLs")
        endif()
    endforeach()
endwhile()

# Unstripped, the C++ runtime and Qt would be several times their size.
file(GLOB_RECURSE binaries ${VANTOR_DEPLOY_DIR}/*.exe ${VANTOR_DEPLOY_DIR}/*.dll)
foreach(binary IN LISTS binaries)
    execute_process(COMMAND ${VANTOR_STRIP} --strip-unneeded ${binary} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "could not strip ${binary}")
    endif()
endforeach()

cmake_policy(POP)
