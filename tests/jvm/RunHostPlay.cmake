# The host library played like a phone's activity plays it: the headless runner plays the
# script first (its shots and trace are what the JVM's frames are held to), then the JVM
# harness plays the same script through GameSurface under -Xcheck:jni (cmake -P).
#   -DJAVA=... -DCLASSES=... -DLIBRARY=... -DPROBE=... -DASSETS=... -DSPARKLE=... -DSCRIPT=...
#   -DWORK=... [-DPRELOAD=libasan.so] [-DMAIN=class] [-DNO_REFUSALS=ON: the library may refuse no call]
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/headless/data ${WORK}/jvm)

execute_process(
    COMMAND ${SPARKLE} --headless --assets ${ASSETS} --data ${WORK}/headless/data
            --script ${SCRIPT} --trace ${WORK}/headless/headless.jsonl
    WORKING_DIRECTORY ${WORK}/headless
    RESULT_VARIABLE status
    ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the headless play failed (status ${status}):\n${err}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/JvmRun.cmake)
if(NOT MAIN)
    set(MAIN sparkle.jvmtest.HostPlayTest)
endif()
execute_process(
    COMMAND ${jvm_launcher} ${JAVA} -Xcheck:jni -Djava.awt.headless=true -cp ${CLASSES} ${MAIN}
            ${LIBRARY} ${PROBE} ${ASSETS} ${SCRIPT} ${WORK}/headless ${WORK}/jvm
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 600)
message("---- stdout\n${out}---- stderr\n${err}----")
if(out MATCHES "SKIP: ")
    return()
endif()
jvm_expect_clean("the JVM host play" "${status}" "${out}" "${err}")
if(NO_REFUSALS AND err MATCHES "refused")
    message(FATAL_ERROR "the library refused a call the host may make")
endif()
