# The cross build for 64-bit Windows with Debian's mingw-w64 (scripts/windows_build.sh, which
# passes SPRINGS_SDL_PREFIX: SDL 1.2 built for Windows from Debian's source package).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The compilers with POSIX threads, which give C++ its std::mutex (googletest uses it).
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Headers and libraries from mingw's own tree and SDL's, programs from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${SPRINGS_SDL_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A console program: started from a console (or a pipe) it writes to that console's standard
# output and error, as on Linux; started from the Explorer it gets a console window of its own.
# (FindSDL would link a GUI program, -mwindows, which has no standard output there at all.)
set(MINGW32_LIBRARY mingw32 -mconsole CACHE STRING "link flags for MinGW")
# The C and C++ runtimes linked in: beside SDL.dll the program needs no DLL of mingw's.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# The tests run under wine (tests/windows/).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
