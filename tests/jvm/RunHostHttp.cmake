# Runs the JVM test of the host's HTTP under -Xcheck:jni and judges its output (cmake -P).
#   -DJAVA=... -DCLASSES=... -DLIBRARY=... -DPROBE=... -DSERVER=promo-server -DWORK=scratch folder -DASSETS=...
#   [-DPRELOAD=libasan.so]: a sanitizer build (see JvmRun.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/JvmRun.cmake)
file(REMOVE_RECURSE ${WORK})
execute_process(
    COMMAND ${jvm_launcher} ${JAVA} -Xcheck:jni -cp ${CLASSES} sparkle.jvmtest.HostHttpJvmTest
            ${LIBRARY} ${PROBE} ${SERVER} ${WORK} ${ASSETS}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 300)
message("---- stdout\n${out}---- stderr\n${err}----")
jvm_expect_clean("the JVM test of the host's HTTP" "${status}" "${out}" "${err}")
if(NOT err MATCHES "jni: the game's HTTP goes through the host")
    message(FATAL_ERROR "the game did not take the host's HTTP after HostHttp.install()")
endif()
