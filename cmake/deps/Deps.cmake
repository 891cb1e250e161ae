# The phone build's third-party libraries, built from source (cmake/deps/versions lists them).
#
# At configure time: the sources are fetched into the dependency cache by scripts/fetch-deps
# when they are not there yet, their recorded checksums are held to cmake/deps/versions, and
# the libraries are built with this build's toolchain into a prefix in the cache named after
# everything that shapes them (versions, recipes, compiler, flags), so a second build with the
# same toolchain, in this tree or a fresh clone, reuses them. pkg-config then sees only that
# prefix: a library the phone build needs and does not build stops the configure instead of
# falling back to the build machine's copy.
#
# Cache: SPARKLE_DEPS_CACHE (cache variable or environment), else ~/.cache/sparkle-deps.

set(_deps_dir ${CMAKE_CURRENT_LIST_DIR})
if(NOT SPARKLE_DEPS_CACHE)
    if(DEFINED ENV{SPARKLE_DEPS_CACHE} AND NOT "$ENV{SPARKLE_DEPS_CACHE}" STREQUAL "")
        set(_cache "$ENV{SPARKLE_DEPS_CACHE}")
    elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(_cache "$ENV{XDG_CACHE_HOME}/sparkle-deps")
    else()
        set(_cache "$ENV{HOME}/.cache/sparkle-deps")
    endif()
    set(SPARKLE_DEPS_CACHE "${_cache}" CACHE PATH "Where the phone build's dependency sources and builds are kept")
endif()

file(STRINGS ${_deps_dir}/versions _deps_lines REGEX "^[a-z]")
set(_deps_names "")
foreach(line IN LISTS _deps_lines)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(GET fields 0 name)
    list(APPEND _deps_names ${name})
    list(GET fields 1 _dep_version_${name})
    list(GET fields 3 _dep_dfile_${name})
    list(GET fields 4 _dep_dsha_${name})
    list(GET fields 6 _dep_usha_${name})
endforeach()

# Sources: fetched when missing, then held to the recorded checksums.
set(_missing "")
foreach(name IN LISTS _deps_names)
    if(NOT EXISTS ${SPARKLE_DEPS_CACHE}/src/${name}-${_dep_version_${name}}/.origin)
        list(APPEND _missing ${name})
    endif()
endforeach()
if(_missing)
    message(STATUS "Fetching the sources of ${_missing} (scripts/fetch-deps)")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SPARKLE_DEPS_CACHE=${SPARKLE_DEPS_CACHE}
                            ${PROJECT_SOURCE_DIR}/scripts/fetch-deps ${_missing}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "The phone build's dependency sources could not be fetched (scripts/fetch-deps, above).")
    endif()
endif()
set(_origins "")
foreach(name IN LISTS _deps_names)
    set(dir ${SPARKLE_DEPS_CACHE}/src/${name}-${_dep_version_${name}})
    if(NOT EXISTS ${dir}/.origin)
        message(FATAL_ERROR "No source of ${name} ${_dep_version_${name}} in ${dir}: run scripts/fetch-deps")
    endif()
    file(STRINGS ${dir}/.origin origin)
    list(GET origin 1 sha)
    if(NOT sha STREQUAL _dep_dsha_${name} AND NOT sha STREQUAL _dep_usha_${name})
        message(FATAL_ERROR "The source of ${name} in ${dir} was unpacked from a file with SHA-256 ${sha}, "
                            "which cmake/deps/versions does not record for ${name} ${_dep_version_${name}}; "
                            "remove that folder and run scripts/fetch-deps")
    endif()
    # The tarball, where it is still kept, must still be the one the source came from.
    set(archive ${SPARKLE_DEPS_CACHE}/downloads/${_dep_dfile_${name}})
    if(EXISTS ${archive} AND sha STREQUAL _dep_dsha_${name})
        file(SHA256 ${archive} now)
        if(NOT now STREQUAL sha)
            message(FATAL_ERROR "${archive}: SHA-256 is ${now}, cmake/deps/versions records ${sha}")
        endif()
    endif()
    list(GET origin 2 from)
    string(APPEND _origins "${name} ${_dep_version_${name}}: ${from}\n")
endforeach()

# The build's key: everything that shapes the libraries.
set(_key_text "")
file(GLOB_RECURSE _recipe_files ${_deps_dir}/CMakeLists.txt ${_deps_dir}/versions ${_deps_dir}/recipes/*)
list(SORT _recipe_files)
# By content and relative name, so that every clone of the same sources shares the build.
foreach(f IN LISTS _recipe_files)
    file(SHA256 ${f} h)
    file(RELATIVE_PATH rel ${_deps_dir} ${f})
    string(APPEND _key_text "${rel}=${h}\n")
endforeach()
if(CMAKE_TOOLCHAIN_FILE)
    file(SHA256 ${CMAKE_TOOLCHAIN_FILE} h)
    string(APPEND _key_text "toolchain=${h}\n")
endif()
foreach(var CMAKE_SYSTEM_NAME CMAKE_SYSTEM_VERSION CMAKE_SYSTEM_PROCESSOR CMAKE_ANDROID_NDK
            CMAKE_ANDROID_ARCH_ABI CMAKE_ANDROID_STL_TYPE CMAKE_C_FLAGS CMAKE_CXX_FLAGS _origins)
    string(APPEND _key_text "${var}=${${var}}\n")
endforeach()
foreach(lang C CXX)
    execute_process(COMMAND ${CMAKE_${lang}_COMPILER} --version OUTPUT_VARIABLE v ERROR_QUIET)
    string(APPEND _key_text "${CMAKE_${lang}_COMPILER}=${v}\n")
endforeach()
string(SHA256 _key "${_key_text}")
string(SUBSTRING ${_key} 0 16 _key)
set(SPARKLE_DEPS_PREFIX ${SPARKLE_DEPS_CACHE}/build/${CMAKE_SYSTEM_PROCESSOR}-${_key})

file(MAKE_DIRECTORY ${SPARKLE_DEPS_CACHE}/build)
file(LOCK ${SPARKLE_DEPS_PREFIX}.lock GUARD FILE TIMEOUT 1800)
if(NOT EXISTS ${SPARKLE_DEPS_PREFIX}/.complete)
    message(STATUS "Building the phone dependencies into ${SPARKLE_DEPS_PREFIX}")
    string(TIMESTAMP _start "%s")
    set(_work ${CMAKE_BINARY_DIR}/deps-build)
    file(REMOVE_RECURSE ${_work} ${SPARKLE_DEPS_PREFIX})
    set(_pass "")
    foreach(var CMAKE_TOOLCHAIN_FILE CMAKE_MAKE_PROGRAM CMAKE_SYSTEM_NAME CMAKE_SYSTEM_VERSION
                CMAKE_ANDROID_NDK CMAKE_ANDROID_ARCH_ABI CMAKE_ANDROID_STL_TYPE CMAKE_ANDROID_ARM_NEON)
        if(DEFINED ${var} AND NOT "${${var}}" STREQUAL "")
            list(APPEND _pass "-D${var}=${${var}}")
        endif()
    endforeach()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${_deps_dir} -B ${_work} -G ${CMAKE_GENERATOR} ${_pass}
                -DSPARKLE_DEPS_SOURCES=${SPARKLE_DEPS_CACHE}/src -DCMAKE_INSTALL_PREFIX=${SPARKLE_DEPS_PREFIX}
                -DSPARKLE_DEPS_JOBS=2
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(status EQUAL 0)
        # Three libraries at a time, two jobs each.
        execute_process(COMMAND ${CMAKE_COMMAND} --build ${_work} -j 3
                        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    endif()
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Building the phone dependencies failed:\n${out}")
    endif()
    string(TIMESTAMP _end "%s")
    math(EXPR _took "${_end} - ${_start}")
    file(WRITE ${SPARKLE_DEPS_PREFIX}/origins.txt "${_origins}")
    file(WRITE ${SPARKLE_DEPS_PREFIX}/.complete "built in ${_took} s\n")
    file(REMOVE_RECURSE ${_work})
    message(STATUS "Phone dependencies built in ${_took} s")
else()
    message(STATUS "Phone dependencies: ${SPARKLE_DEPS_PREFIX} (built before)")
endif()
file(LOCK ${SPARKLE_DEPS_PREFIX}.lock RELEASE)

# pkg-config files of our own for what the engine asks for: the static archives, and the
# few libraries a phone has (zlib, EGL, GL ES), which stay the system's.
set(_pc ${SPARKLE_DEPS_PREFIX}/pkgconfig)
file(MAKE_DIRECTORY ${_pc})
function(_sparkle_pc name version cflags libs)
    file(WRITE ${_pc}/${name}.pc.new
         "Name: ${name}\nDescription: ${name} for the phone build\nVersion: ${version}\nCflags: ${cflags}\nLibs: ${libs}\n")
    file(COPY_FILE ${_pc}/${name}.pc.new ${_pc}/${name}.pc ONLY_IF_DIFFERENT)
    file(REMOVE ${_pc}/${name}.pc.new)
endfunction()
set(_i "-I${SPARKLE_DEPS_PREFIX}/include")
set(_l "-L${SPARKLE_DEPS_PREFIX}/lib")
_sparkle_pc(sqlite3 ${_dep_version_sqlite} "${_i}" "${_l} -lsqlite3")
_sparkle_pc(libpng ${_dep_version_libpng} "${_i}" "${_l} -lpng16 -lz -lm")
_sparkle_pc(libdeflate ${_dep_version_libdeflate} "${_i}" "${_l} -ldeflate")
_sparkle_pc(pixman-1 ${_dep_version_pixman} "${_i}/pixman-1" "${_l} -lpixman-1")
_sparkle_pc(freetype2 ${_dep_version_freetype} "${_i}/freetype2" "${_l} -lfreetype")
_sparkle_pc(pugixml ${_dep_version_pugixml} "${_i}" "${_l} -lpugixml")
_sparkle_pc(jansson ${_dep_version_jansson} "${_i}" "${_l} -ljansson")
_sparkle_pc(libmpg123 ${_dep_version_mpg123} "${_i}" "${_l} -lmpg123 -lm")
_sparkle_pc(zlib system "" "-lz")
_sparkle_pc(egl system "" "-lEGL")
_sparkle_pc(glesv2 system "" "-lGLESv2")

# A toolchain that searches only its sysroot (the NDK's) must still find the prefix's archives.
list(APPEND CMAKE_FIND_ROOT_PATH ${SPARKLE_DEPS_PREFIX})

set(ENV{PKG_CONFIG_LIBDIR} ${_pc})
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
find_program(SPARKLE_HOST_PKG_CONFIG NAMES pkgconf pkg-config NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(PKG_CONFIG_EXECUTABLE ${SPARKLE_HOST_PKG_CONFIG} CACHE FILEPATH "pkg-config, reading only the phone dependencies" FORCE)
