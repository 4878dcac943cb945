# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit Windows with Debian's MinGW-w64, in its POSIX
# thread model (the win32 one has no std::thread).
#
# Libraries are looked up only in the MinGW sysroot and in the prefixes of
# VARNOKET_WINDOWS_PREFIX (a list: the cross-built Qt and curl that
# scripts/build-windows.sh keeps in its cache), never in the machine's own
# Linux libraries. Qt's host tools (moc, rcc, uic, lrelease) are the machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

if(NOT DEFINED VARNOKET_WINDOWS_PREFIX AND DEFINED ENV{VARNOKET_WINDOWS_PREFIX})
    set(VARNOKET_WINDOWS_PREFIX "$ENV{VARNOKET_WINDOWS_PREFIX}")
endif()
set(VARNOKET_WINDOWS_PREFIX "${VARNOKET_WINDOWS_PREFIX}" CACHE STRING
    "Prefixes holding the cross-built Windows libraries (Qt, curl), separated by ;")
# try_compile projects read this file again: they get the prefixes too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARNOKET_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${VARNOKET_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt for Windows is built against the machine's Qt for its tools.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# Windows programs the build runs (the tests) run under Wine, each in a
# Wine prefix of its own, finding the DLLs where they were built.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                    OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(runtime "${runtime}" DIRECTORY)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/with-wine.sh
        --dll-path ${runtime} --dll-path /usr/${MINGW_TRIPLE}/lib)
    foreach(prefix ${VARNOKET_WINDOWS_PREFIX})
        list(APPEND CMAKE_CROSSCOMPILING_EMULATOR --dll-path ${prefix}/bin)
    endforeach()
endif()
