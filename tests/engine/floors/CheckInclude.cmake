# Compiles a source that includes HEADER with the flags in FLAGS (a response file) and checks
# the outcome against EXPECT: "reach" must compile; "refuse" must fail because HEADER itself
# cannot be found, not for any other reason.
if(NOT EXISTS ${SOURCE_ROOT}/${HEADER})
    message(FATAL_ERROR "${HEADER} is not in the sources: the case names a header that does not exist")
endif()
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cpp "#include \"${HEADER}\"\n")
execute_process(COMMAND ${COMPILER} @${FLAGS} -fsyntax-only ${WORK}/probe.cpp
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)

if(EXPECT STREQUAL "reach")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${HEADER} should be reachable, but the probe did not compile:\n${output}")
    endif()
    message(STATUS "reached ${HEADER}")
elseif(EXPECT STREQUAL "refuse")
    if(status EQUAL 0)
        message(FATAL_ERROR "${HEADER} should be out of reach, but the probe compiled")
    endif()
    string(REGEX MATCH "${HEADER}[:']* (No such file or directory|file not found)" missing "${output}")
    if(NOT missing)
        message(FATAL_ERROR "the probe failed, but not because ${HEADER} was out of reach:\n${output}")
    endif()
    message(STATUS "refused ${HEADER}")
else()
    message(FATAL_ERROR "EXPECT is reach or refuse, not '${EXPECT}'")
endif()
