# Cross-compiling for 64-bit Windows with mingw-w64 (posix threads: std::thread and
# std::mutex come from winpthreads). Executables link statically, so one .exe runs
# on a plain Windows with nothing else installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELVORA_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELVORA_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVORA_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVORA_MINGW_TARGET}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Libraries and headers come only from the mingw sysroot and the libraries that
# scripts/windows-deps cross-built (never from the build machine's /usr).
set(KELVORA_WINDOWS_DEPS "" CACHE PATH "Folder of scripts/windows-deps' output")
set(CMAKE_FIND_ROOT_PATH /usr/${KELVORA_MINGW_TARGET})
if(KELVORA_WINDOWS_DEPS AND EXISTS "${KELVORA_WINDOWS_DEPS}/prefixes.cmake")
  include("${KELVORA_WINDOWS_DEPS}/prefixes.cmake")
  list(APPEND CMAKE_FIND_ROOT_PATH ${KELVORA_WINDOWS_DEP_PREFIXES})
  set(_kelvora_pc_dirs "")
  foreach(prefix IN LISTS KELVORA_WINDOWS_DEP_PREFIXES)
    list(APPEND _kelvora_pc_dirs "${prefix}/lib/pkgconfig")
  endforeach()
  string(REPLACE ";" ":" _kelvora_pc_dirs "${_kelvora_pc_dirs}")
  set(ENV{PKG_CONFIG_LIBDIR} "${_kelvora_pc_dirs}")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
