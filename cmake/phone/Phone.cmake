# The phone build's library rules (SPARKLE_PHONE): libsparkle_jni.so carries its C++ runtime,
# shows only its JNI entry points and suits 16 KB pages; and, where the build runs its
# programs under emulation on a 64-bit ARM target, an ARM JVM for the JVM tests.

# Unused code and data go at link time.
add_compile_options(-ffunction-sections -fdata-sections)

set(SPARKLE_PHONE_DIR ${CMAKE_CURRENT_LIST_DIR})

# sparkle_phone_library(TARGET): the link of the library a phone's package ships.
function(sparkle_phone_library target)
    target_link_options(${target} PRIVATE
        # The C++ runtime goes inside (a phone's package ships c++_static the same way), so the
        # library needs no libstdc++ or libgcc_s of the device's.
        -static-libstdc++ -static-libgcc
        # Only the JNI entry points are exported; the static libraries' symbols stay inside
        # and cannot clash with another library's copy of the same code.
        -Wl,--version-script=${SPARKLE_PHONE_DIR}/jni.map -Wl,--exclude-libs,ALL
        -Wl,--gc-sections -Wl,--as-needed
        # LOAD segments aligned for devices with 16 KB pages.
        -Wl,-z,max-page-size=16384 -Wl,-z,noexecstack)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SPARKLE_PHONE_DIR}/jni.map)
endfunction()

# An ARM JVM from Debian's packages, unpacked into the dependency cache (not installed: it
# would replace the machine's own), started under the emulator. tests/jvm runs with it.
set(_jvm_arch "")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(_jvm_arch arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^armv7")
    set(_jvm_arch armhf)
endif()
if(CMAKE_CROSSCOMPILING_EMULATOR AND _jvm_arch)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SPARKLE_DEPS_CACHE=${SPARKLE_DEPS_CACHE}
                            ${PROJECT_SOURCE_DIR}/scripts/fetch-deps --jvm ${_jvm_arch}
                    RESULT_VARIABLE status OUTPUT_VARIABLE java_home OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT EXISTS ${java_home}/bin/java)
        message(FATAL_ERROR "No ${_jvm_arch} JVM for the JVM tests (scripts/fetch-deps --jvm ${_jvm_arch}, above)")
    endif()
    set(words "")
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
        string(APPEND words "'${word}' ")
    endforeach()
    set(SPARKLE_TARGET_JAVA ${CMAKE_BINARY_DIR}/emulated/java)
    file(WRITE ${SPARKLE_TARGET_JAVA} "#!/bin/sh\nexec ${words}'${java_home}/bin/java' \"$@\"\n")
    file(CHMOD ${SPARKLE_TARGET_JAVA} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    message(STATUS "JVM tests run on ${java_home} under emulation")
endif()
