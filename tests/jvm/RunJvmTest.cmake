# Runs the JVM test under -Xcheck:jni and judges its output (cmake -P).
#   -DJAVA=... -DCLASSES=... -DLIBRARY=... -DPROBE=... -DASSETS=... -DMODE=bridge|leak-control
#   [-DPRELOAD=libasan.so]: a sanitizer build (see JvmRun.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/JvmRun.cmake)
execute_process(
    COMMAND ${jvm_launcher} ${JAVA} -Xcheck:jni -cp ${CLASSES} sparkle.jvmtest.BridgeJvmTest ${LIBRARY} ${PROBE} ${ASSETS} ${MODE}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 600)
message("---- stdout\n${out}---- stderr\n${err}----")

if(MODE STREQUAL "leak-control")
    # The check that the bridge test relies on must see a leak when there is one.
    if(NOT err MATCHES "WARNING: JNI local refs" AND NOT out MATCHES "WARNING: JNI local refs")
        message(FATAL_ERROR "-Xcheck:jni did not report 100 leaked local references")
    endif()
    return()
endif()

jvm_expect_clean("the JVM test" "${status}" "${out}" "${err}")
string(FIND "${err}" "error: on line 1: '[' or '{' expected near 'not'\n" at)
if(at EQUAL -1)
    message(FATAL_ERROR "malformed text was not reported on the error stream")
endif()
# The host's log sink takes the lines instead of the error stream while it is installed; a line
# logged by the sink itself, and the lines after its removal, go to the error stream.
foreach(line "host log: logged by the sink" "host log: after the sink was removed")
    string(FIND "${err}" "${line}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "'${line}' is not on the error stream")
    endif()
endforeach()
foreach(line "host log: caller's thread" "host log: native thread" "host log: after the failure")
    string(FIND "${err}" "${line}\n" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "'${line}', which the host's sink took, is on the error stream too")
    endif()
endforeach()
