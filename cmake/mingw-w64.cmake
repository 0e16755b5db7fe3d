# Cross-compiling for 64-bit Windows with mingw-w64 (POSIX threads variant).
# With MOLVARO_QT_PREFIX (a Qt for Windows built by tools/windows/qt.sh),
# Qt and QCoro are found there and Qt's tools (moc, rcc) come from the
# Linux Qt of the same version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(MOLVARO_QT_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${MOLVARO_QT_PREFIX}")
    list(APPEND CMAKE_PREFIX_PATH "${MOLVARO_QT_PREFIX}")
    set(QT_HOST_PATH /usr CACHE PATH "")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
