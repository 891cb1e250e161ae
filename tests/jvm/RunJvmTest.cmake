# Runs the JVM test under -Xcheck:jni and judges its output (cmake -P).
#   -DJAVA=... -DCLASSES=... -DLIBRARY=... -DPROBE=... -DASSETS=... -DMODE=bridge|leak-control
#   [-DPRELOAD=libasan.so]: a sanitizer build; the JVM takes signals of its own (handle_segv=0)
#   and leaks by design from the leak checker's view, so only memory errors are checked.
set(launcher "")
if(PRELOAD)
    set(launcher ${CMAKE_COMMAND} -E env LD_PRELOAD=${PRELOAD}
        ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0)
endif()
execute_process(
    COMMAND ${launcher} ${JAVA} -Xcheck:jni -cp ${CLASSES} sparkle.jvmtest.BridgeJvmTest ${LIBRARY} ${PROBE} ${ASSETS} ${MODE}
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

if(NOT status EQUAL 0)
    message(FATAL_ERROR "the JVM test failed (status ${status})")
endif()
if(NOT out MATCHES "all checks passed")
    message(FATAL_ERROR "the JVM test did not finish")
endif()
# Any JNI check warning (local references beyond capacity, a call with an exception
# pending, ...) is a failure.
if(err MATCHES "WARNING" OR out MATCHES "WARNING")
    message(FATAL_ERROR "-Xcheck:jni reported a problem")
endif()
string(FIND "${err}" "error: on line 1: '[' or '{' expected near 'not'\n" at)
if(at EQUAL -1)
    message(FATAL_ERROR "malformed text was not reported on the error stream")
endif()
