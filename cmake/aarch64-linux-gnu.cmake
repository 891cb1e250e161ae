# Cross build for 64-bit ARM Linux, the CPU of the phones the game ships on, with Debian's
# cross compiler and the arm64 development packages installed beside the native ones
# (scripts/setup --aarch64). Programs built here run on the build machine under qemu's
# user-mode emulator; ctest and the tests that start programs go through it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch layout: arm64 libraries live in /usr/lib/aarch64-linux-gnu, headers are shared.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64 packages")


# "-L /" lets the emulator load the multiarch arm64 loader and C library of the build
# machine; the cross package's own copy under /usr/aarch64-linux-gnu hangs children after
# fork when it meets the multiarch libraries.
find_program(SPARKLE_QEMU_AARCH64 qemu-aarch64)
if(SPARKLE_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SPARKLE_QEMU_AARCH64} -L /)
endif()
