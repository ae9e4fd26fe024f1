# Cross-compiling the 32-bit Windows build with Debian's mingw-w64 compiler
# (the posix thread model, which std::thread and GoogleTest need).
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TRELVANE_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TRELVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRELVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TRELVANE_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TRELVANE_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TRELVANE_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${TRELVANE_MINGW_PREFIX}-objdump CACHE FILEPATH "")
set(TRELVANE_DLLTOOL ${TRELVANE_MINGW_PREFIX}-dlltool CACHE FILEPATH "mingw dlltool")

set(CMAKE_FIND_ROOT_PATH /usr/${TRELVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target processor: MMX and the first SSE set, nothing newer.  Single
# precision arithmetic in SSE registers; doubles can only go to the x87 unit.
# printf formats as the C standard says (two-digit exponents).
set(TRELVANE_TARGET_FLAGS "-mmmx -msse -mno-sse2 -mfpmath=sse -D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_C_FLAGS_INIT "${TRELVANE_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${TRELVANE_TARGET_FLAGS}")
# The C and C++ runtimes, libgcc and winpthreads linked in: the programs and
# DLLs import only system DLLs and the host layer's DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests and tools run under Wine, in a 32-bit prefix of the build folder
# (WINEPREFIX from the environment at configure time wins), quiet and
# without a display.  Start `wineserver -p` and run `wineboot` once in that
# prefix before ctest: every test program then starts in well under a second.
# wine-run.sh runs a program again once when Wine itself crashes at its exit.
find_program(TRELVANE_WINE wine)
if(TRELVANE_WINE)
  if(DEFINED ENV{WINEPREFIX})
    set(TRELVANE_WINEPREFIX "$ENV{WINEPREFIX}" CACHE PATH "Wine prefix of the tests")
  else()
    set(TRELVANE_WINEPREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "Wine prefix of the tests")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${TRELVANE_WINEPREFIX} WINEARCH=win32 WINEDEBUG=-all
      DISPLAY= WAYLAND_DISPLAY= ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${TRELVANE_WINE})
endif()
