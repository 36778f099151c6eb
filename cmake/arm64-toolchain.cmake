# Cross-building for arm64 (aarch64) Linux on another machine, against the arm64 libraries and
# headers that scripts/arm64_root.sh unpacks into a folder: SPRINGS_ARM64_ROOT, given on the
# command line or in the environment (as dpkg-buildpackage's build gets it, with this file in
# CMAKE_TOOLCHAIN_FILE). The build's own tools (the shell, ImageMagick) are the machine's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()

if(NOT SPRINGS_ARM64_ROOT)
  set(SPRINGS_ARM64_ROOT "$ENV{SPRINGS_ARM64_ROOT}")
endif()
if(NOT IS_DIRECTORY "${SPRINGS_ARM64_ROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "SPRINGS_ARM64_ROOT must name a folder made by scripts/arm64_root.sh")
endif()
# Kept in the cache, where the checks CMake compiles in projects of their own read it too.
set(SPRINGS_ARM64_ROOT "${SPRINGS_ARM64_ROOT}" CACHE PATH "arm64 libraries and headers")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SPRINGS_ARM64_ROOT)

set(CMAKE_FIND_ROOT_PATH "${SPRINGS_ARM64_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The libraries the program links to need others in turn (SDL needs ALSA, PulseAudio, X11...):
# the linker finds those in the folder too.
set(arm64_libs
  "${SPRINGS_ARM64_ROOT}/lib/aarch64-linux-gnu"
  "${SPRINGS_ARM64_ROOT}/usr/lib/aarch64-linux-gnu"
  "${SPRINGS_ARM64_ROOT}/usr/lib/aarch64-linux-gnu/pulseaudio")
foreach(libs ${arm64_libs})
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -Wl,-rpath-link,${libs}")
  endforeach()
endforeach()

# With SPRINGS_ARM64_EMULATE, the build's programs run on this machine, under qemu-user, called
# by name (there may be no binfmt_misc to start them): the tests through CMake's emulator.
# Their C library and the rest are the folder's, named in the programs themselves (the loader)
# and given to qemu for the programs alone (the library path), not through qemu's -L or
# QEMU_LD_PREFIX, with which an emulated program's fork() has been seen never to return. Not for
# a build to install.
option(SPRINGS_ARM64_EMULATE "Run the build's programs under qemu-user, from this folder" OFF)
if(SPRINGS_ARM64_EMULATE)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
    " -Wl,--dynamic-linker=${SPRINGS_ARM64_ROOT}/lib/ld-linux-aarch64.so.1")
  list(JOIN arm64_libs ":" library_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -E "LD_LIBRARY_PATH=${library_path}")
endif()
