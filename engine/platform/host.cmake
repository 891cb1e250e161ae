# The host transport: the seam, the desktop simulation and the recording transport go into
# the engine; the JNI transport is an object library of its own (position-independent) that
# only the JNI shared library links, so no other program needs a JVM.
pkg_check_modules(SPARKLE_HOST_DEPS REQUIRED IMPORTED_TARGET jansson)
target_sources(engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HostTransport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktop/DesktopHost.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktop/DesktopPictures.cpp)
target_link_libraries(engine PUBLIC PkgConfig::SPARKLE_HOST_DEPS)

find_package(JNI QUIET)
if(JNI_INCLUDE_DIRS)
    add_library(engine_jni OBJECT
        ${CMAKE_CURRENT_LIST_DIR}/jni/JniHost.cpp
        ${CMAKE_CURRENT_LIST_DIR}/jni/JniText.cpp
        ${CMAKE_CURRENT_LIST_DIR}/jni/Utf16.cpp)
    sparkle_target_defaults(engine_jni)
    set_target_properties(engine_jni PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(engine_jni SYSTEM PUBLIC ${JNI_INCLUDE_DIRS})
    target_link_libraries(engine_jni PUBLIC Threads::Threads)
else()
    message(STATUS "No JNI headers found: the JNI host transport and its JVM test are not built")
endif()
