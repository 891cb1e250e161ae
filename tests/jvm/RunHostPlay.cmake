# The host library played like a phone's activity plays it: the headless runner plays the
# script first (its shots and trace are what the JVM's frames are held to), then the JVM
# harness plays the same script through GameSurface under -Xcheck:jni (cmake -P).
#   -DJAVA=... -DCLASSES=... -DLIBRARY=... -DPROBE=... -DASSETS=... -DSPARKLE=... -DSCRIPT=...
#   -DWORK=... [-DPRELOAD=libasan.so] [-DLAUNCHER=...]
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/headless/data ${WORK}/jvm)

execute_process(
    COMMAND ${LAUNCHER} ${SPARKLE} --headless --assets ${ASSETS} --data ${WORK}/headless/data
            --script ${SCRIPT} --trace ${WORK}/headless/headless.jsonl
    WORKING_DIRECTORY ${WORK}/headless
    RESULT_VARIABLE status
    ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the headless play failed (status ${status}):\n${err}")
endif()

set(launcher "")
if(PRELOAD)
    set(launcher ${CMAKE_COMMAND} -E env LD_PRELOAD=${PRELOAD}
        ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0)
endif()
execute_process(
    COMMAND ${launcher} ${JAVA} -Xcheck:jni -Djava.awt.headless=true -cp ${CLASSES} sparkle.jvmtest.HostPlayTest
            ${LIBRARY} ${PROBE} ${ASSETS} ${SCRIPT} ${WORK}/headless ${WORK}/jvm
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 600)
message("---- stdout\n${out}---- stderr\n${err}----")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the JVM host play failed (status ${status})")
endif()
if(NOT out MATCHES "all checks passed")
    message(FATAL_ERROR "the JVM host play did not finish")
endif()
# Any JNI check warning (local references beyond capacity, a call with an exception pending,
# ...) is a failure.
if(err MATCHES "WARNING" OR out MATCHES "WARNING")
    message(FATAL_ERROR "-Xcheck:jni reported a problem")
endif()
