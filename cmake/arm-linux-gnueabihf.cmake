# Cross build for 32-bit ARM Linux (ARMv7-A, hard-float, NEON), the CPU of older phones, with
# Debian's cross compiler (scripts/setup --armhf). Programs built here run on the build
# machine under qemu's user-mode emulator, as with the 64-bit build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_ASM_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(PKG_CONFIG_EXECUTABLE arm-linux-gnueabihf-pkg-config CACHE FILEPATH "pkg-config for armhf packages")

# "-L /" for the multiarch armhf loader and C library, as the 64-bit build does. Mesa's
# llvmpipe draws every textured quad black under 32-bit ARM user-mode emulation (its JIT's
# code does not run as on a CPU); softpipe interprets the shaders and draws them right.
find_program(SPARKLE_QEMU_ARM qemu-arm)
if(SPARKLE_QEMU_ARM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SPARKLE_QEMU_ARM} -L / -E GALLIUM_DRIVER=softpipe)
endif()
