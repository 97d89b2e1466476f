# Cross-building for 64-bit Windows with Debian's MinGW-w64 tool chain (POSIX
# threads). The libraries that Debian does not ship for MinGW come from
# tools/deps-windows.sh, installed under PICTOREL_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

if(NOT PICTOREL_WINDOWS_DEPS)
  set(PICTOREL_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps")
endif()
get_filename_component(PICTOREL_WINDOWS_DEPS "${PICTOREL_WINDOWS_DEPS}" ABSOLUTE)
set(PICTOREL_WINDOWS_DEPS "${PICTOREL_WINDOWS_DEPS}" CACHE PATH "The cross-built libraries")

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${PICTOREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${PICTOREL_WINDOWS_DEPS})

# pkg-config sees only the cross-built libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${PICTOREL_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Programs that need no DLL beside them: the C and C++ run-times and
# winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
