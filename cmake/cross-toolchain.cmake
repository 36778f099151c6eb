# Cross-building for another architecture's Linux on this machine, against that architecture's
# libraries and headers that scripts/arch_root.sh unpacks into a folder: SPRINGS_CROSS_ROOT,
# given on the command line or in the environment (as dpkg-buildpackage's build gets it, with
# this file in CMAKE_TOOLCHAIN_FILE). The build's own tools (the shell, ImageMagick) are the
# machine's.
#
# Without a folder, the build has the cross compiler's own C and C++ libraries alone, which is
# enough for the lattice by itself (SPRINGS_LATTICE_ONLY): its programs are then linked
# statically, and run under qemu-user as they are.
#
# The architecture's facts (the compiler's prefix, the libraries' folder, the loader, qemu's
# program, the flags that let it fuse) are its line of scripts/arches.tsv: SPRINGS_CROSS_ARCH,
# Debian's name for it, given on the command line or in the environment as SPRINGS_CROSS_ROOT
# is, arm64 unless given.
if(NOT SPRINGS_CROSS_ARCH)
  set(SPRINGS_CROSS_ARCH "$ENV{SPRINGS_CROSS_ARCH}")
endif()
if(NOT SPRINGS_CROSS_ARCH)
  set(SPRINGS_CROSS_ARCH arm64)
endif()
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../scripts/arches.tsv" cross_row
     REGEX "^${SPRINGS_CROSS_ARCH}\t")
if(NOT cross_row)
  message(FATAL_ERROR "${SPRINGS_CROSS_ARCH} is not in scripts/arches.tsv")
endif()
string(REPLACE "\t" ";" cross_facts "${cross_row}")
list(GET cross_facts 1 cross_prefix)
list(GET cross_facts 2 cross_multiarch)
list(GET cross_facts 3 cross_processor)
list(GET cross_facts 4 cross_loader)
list(GET cross_facts 5 cross_qemu)
list(GET cross_facts 7 cross_fuse_flags)
if(cross_fuse_flags STREQUAL "-")
  set(cross_fuse_flags "")
endif()
separate_arguments(SPRINGS_CROSS_FUSE_FLAGS UNIX_COMMAND "${cross_fuse_flags}")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER ${cross_prefix}-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${cross_prefix}-g++)
endif()

if(NOT SPRINGS_CROSS_ROOT)
  set(SPRINGS_CROSS_ROOT "$ENV{SPRINGS_CROSS_ROOT}")
endif()
# With SPRINGS_CROSS_EMULATE, the build's programs run on this machine, under qemu-user, called
# by name (there may be no binfmt_misc to start them): the tests through CMake's emulator. Not
# for a build to install.
option(SPRINGS_CROSS_EMULATE "Run the build's programs under qemu-user" OFF)
# Kept in the cache, where the checks CMake compiles in projects of their own read it too.
set(SPRINGS_CROSS_ROOT "${SPRINGS_CROSS_ROOT}" CACHE PATH "the other architecture's libraries and headers")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SPRINGS_CROSS_ROOT SPRINGS_CROSS_ARCH)

if(NOT SPRINGS_CROSS_ROOT)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -static")
  if(SPRINGS_CROSS_EMULATE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_qemu})
  endif()
  return()
endif()
if(NOT IS_DIRECTORY "${SPRINGS_CROSS_ROOT}/usr/lib/${cross_multiarch}")
  message(FATAL_ERROR "SPRINGS_CROSS_ROOT must name a folder made by scripts/arch_root.sh for ${SPRINGS_CROSS_ARCH}")
endif()

set(CMAKE_FIND_ROOT_PATH "${SPRINGS_CROSS_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The libraries the program links to need others in turn (SDL needs ALSA, PulseAudio, X11...):
# the linker finds those in the folder too.
set(cross_libs
  "${SPRINGS_CROSS_ROOT}/lib/${cross_multiarch}"
  "${SPRINGS_CROSS_ROOT}/usr/lib/${cross_multiarch}"
  "${SPRINGS_CROSS_ROOT}/usr/lib/${cross_multiarch}/pulseaudio")
foreach(libs ${cross_libs})
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -Wl,-rpath-link,${libs}")
  endforeach()
endforeach()

# Emulated, the programs' C library and the rest are the folder's, named in the programs
# themselves (the loader) and given to qemu for the programs alone (the library path), not
# through qemu's -L or QEMU_LD_PREFIX, with which an emulated program's fork() has been seen
# never to return.
if(SPRINGS_CROSS_EMULATE)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
    " -Wl,--dynamic-linker=${SPRINGS_CROSS_ROOT}/${cross_loader}")
  list(JOIN cross_libs ":" library_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_qemu} -E "LD_LIBRARY_PATH=${library_path}")
endif()
