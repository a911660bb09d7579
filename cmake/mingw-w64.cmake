# Cross-building for 64-bit Windows with Debian's MinGW-w64 (POSIX-thread compilers).
# Libraries built for Windows by scripts/windows-setup are found in TAVORIN_WINDOWS_PREFIXES
# (wxWidgets: through wxWidgets_CONFIG_EXECUTABLE).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAVORIN_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TAVORIN_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVORIN_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVORIN_MINGW_HOST}-windres)
set(PKG_CONFIG_EXECUTABLE ${TAVORIN_MINGW_HOST}-pkg-config)

# The prefixes of the libraries built for Windows (scripts/windows-setup), given as
# -DTAVORIN_WINDOWS_PREFIXES=a;b or in the environment variable of that name.
if(NOT TAVORIN_WINDOWS_PREFIXES AND DEFINED ENV{TAVORIN_WINDOWS_PREFIXES})
  set(TAVORIN_WINDOWS_PREFIXES $ENV{TAVORIN_WINDOWS_PREFIXES})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVORIN_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/${TAVORIN_MINGW_HOST} ${TAVORIN_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and helper programs run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ${CMAKE_BINARY_DIR}/wine)

# The programs carry the C and C++ runtimes: they import only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs list their tests when ctest runs them (under wine), not while they are built.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
