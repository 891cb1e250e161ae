# What the JVM test scripts share (included by RunJvmTest.cmake and RunHostPlay.cmake).

# The prefix that starts the JVM. Under the sanitizers (-DPRELOAD=libasan.so) the JVM loads
# their runtime first; it takes signals of its own (handle_segv=0) and leaks by design from
# the leak checker's view, so only memory errors are checked.
set(jvm_launcher "")
if(PRELOAD)
    set(jvm_launcher ${CMAKE_COMMAND} -E env LD_PRELOAD=${PRELOAD}
        ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0)
endif()

# Fails the test unless the run of `what` ended with status 0, got to "all checks passed"
# and -Xcheck:jni warned of nothing (local references beyond capacity, a call with an
# exception pending, ...).
function(jvm_expect_clean what status out err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (status ${status})")
    endif()
    if(NOT out MATCHES "all checks passed")
        message(FATAL_ERROR "${what} did not finish")
    endif()
    if(err MATCHES "WARNING" OR out MATCHES "WARNING")
        message(FATAL_ERROR "-Xcheck:jni reported a problem")
    endif()
endfunction()
