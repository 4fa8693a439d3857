# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads):
#   cmake -S . -B build-win --toolchain cmake/mingw-w64-x86_64.cmake \
#         -DVANTOR_WINDOWS_DEPS=$(tools/build-windows-deps.sh --path)
# VANTOR_WINDOWS_DEPS is the folder where tools/build-windows-deps.sh put Qt and
# SQLite for Windows; without it the build has neither the Qt program nor the
# logbook. The programs without Qt are linked statically, so each .exe runs
# alone (and under Wine); those with Qt share the C++ runtime's DLLs with Qt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(VANTOR_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${VANTOR_WINDOWS_DEPS}/qt ${VANTOR_WINDOWS_DEPS}/sqlite)
    # Qt's own tools (moc, uic, rcc) are the host's, of the same version.
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
