cmake_minimum_required(VERSION 3.25)
# Reads a built shared library as a phone would load it and fails on anything a phone's
# package must not carry (cmake -P):
#   -DLIBRARY=... -DREADELF=... -DNM=... -DSTRIP=... [-DEXPECT=bad]
# - a needed library other than libc, libm, libdl, liblog, libz, libEGL and libGLESv2 (and
#   the dynamic loader ld-linux*, where glibc keeps the thread-local storage accessor that a
#   phone's libc holds itself);
# - an exported symbol other than the JNI entry points (Java_*, JNI_OnLoad, JNI_OnUnload);
# - a symbol version of libstdc++ or libgcc_s (GLIBCXX_, CXXABI_, GCC_): the C++ runtime
#   must be inside;
# - a LOAD segment aligned to less than 16 KB.
# Prints the stripped size. With -DEXPECT=bad it passes only when all four kinds of fault
# are found, which shows on a library made wrong on purpose that the check can fail.

function(run out)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${status}): ${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(faults "")
set(kinds "")

run(dynamic ${READELF} -dW ${LIBRARY})
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed_lines "${dynamic}")
set(needed "")
foreach(line IN LISTS needed_lines)
    string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" name "${line}")
    list(APPEND needed ${name})
    if(NOT name MATCHES "^(libc|libm|libdl|liblog|libz|libEGL|libGLESv2)\\.so(\\.[0-9]+)*$"
       AND NOT name MATCHES "^ld-linux[-a-z0-9_]*\\.so\\.[0-9]+$")
        list(APPEND faults "needs ${name}")
        list(APPEND kinds needed)
    endif()
endforeach()

run(symbols ${NM} -D --defined-only ${LIBRARY})
string(REPLACE "\n" ";" symbol_lines "${symbols}")
set(exported "")
foreach(line IN LISTS symbol_lines)
    if(NOT line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ ]+)$")
        continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    string(REGEX REPLACE "@.*" "" bare "${name}")
    list(APPEND exported ${bare})
    if(NOT bare MATCHES "^(Java_.+|JNI_OnLoad|JNI_OnUnload)$")
        list(APPEND faults "exports ${name}")
        list(APPEND kinds exported)
    endif()
endforeach()

run(versions ${READELF} -VW ${LIBRARY})
string(REGEX MATCHALL "Name: (GLIBCXX|CXXABI|GCC)_[0-9.]+" runtime_versions "${versions}")
list(REMOVE_DUPLICATES runtime_versions)
foreach(v IN LISTS runtime_versions)
    string(REPLACE "Name: " "" v "${v}")
    list(APPEND faults "uses the shared C++ runtime's symbol version ${v}")
    list(APPEND kinds runtime)
endforeach()

run(headers ${READELF} -lW ${LIBRARY})
string(REGEX MATCHALL "\n *LOAD[^\n]+" loads "${headers}")
foreach(line IN LISTS loads)
    string(REGEX MATCH "0x[0-9a-fA-F]+$" align "${line}")
    math(EXPR bytes "${align}")
    if(bytes LESS 16384)
        list(APPEND faults "has a LOAD segment aligned to ${bytes} bytes, less than 16384")
        list(APPEND kinds alignment)
    endif()
endforeach()

get_filename_component(name ${LIBRARY} NAME)
set(stripped ${CMAKE_CURRENT_BINARY_DIR}/${name}.stripped)
run(ignored ${STRIP} -o ${stripped} ${LIBRARY})
file(SIZE ${stripped} size)
file(REMOVE ${stripped})
list(LENGTH exported exported_count)
string(REPLACE ";" " " needed_text "${needed}")
message("${name}: ${size} bytes stripped; needs ${needed_text}; exports ${exported_count} symbols")

list(REMOVE_DUPLICATES kinds)
if(EXPECT STREQUAL "bad")
    string(REPLACE ";" "\n  " text "${faults}")
    message("faults found:\n  ${text}")
    foreach(kind needed exported runtime alignment)
        if(NOT kind IN_LIST kinds)
            message(FATAL_ERROR "the check did not find the library's fault of kind '${kind}'")
        endif()
    endforeach()
    return()
endif()
if(faults)
    string(REPLACE ";" "\n  " text "${faults}")
    message(FATAL_ERROR "${name} is not fit for a phone:\n  ${text}")
endif()
