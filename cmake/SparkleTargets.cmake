# Shared target settings: include root, warnings, and small helpers for tests and benches.

# LeakSanitizer cannot run under user-mode emulation (it stops with a fatal error), so a
# cross sanitizer build runs its programs with leak detection off; the other checks stay.
# The sanitizers read the process's own environment, so the emulator's -E would not do.
# Mesa's llvmpipe runs shaders compiled into memory that the address sanitizer cannot place
# under user-mode emulation (it stops with a SEGV inside the JIT); softpipe interprets them
# instead, so the GL ES tests run there too.
if(SPARKLE_SANITIZE AND CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(SPARKLE_ENV_PROGRAM env REQUIRED)
    list(PREPEND CMAKE_CROSSCOMPILING_EMULATOR ${SPARKLE_ENV_PROGRAM} LSAN_OPTIONS=detect_leaks=0 GALLIUM_DRIVER=softpipe)
endif()

# The warnings of our own targets (and -Werror when asked).
function(sparkle_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             -Wno-unused-parameter)
    if(SPARKLE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    # GCC 12 reports std::string concatenations as overlapping copies at -O3 (a known false
    # positive of its -Wrestrict); it would stop optimised builds for code that is fine.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

# The game, the programs, the tests and the tools include from the source root; the engine's
# libraries do not (see EngineFloors.cmake).
function(sparkle_target_defaults target)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    sparkle_warnings(${target})
endfunction()

# sparkle_library(NAME SOURCES ... [LIBS ...])
function(sparkle_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    sparkle_target_defaults(${name})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# sparkle_test(NAME SOURCES ... [LIBS ...]) : a GoogleTest program registered with ctest.
function(sparkle_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
    sparkle_target_defaults(${name})
    target_compile_definitions(${name} PRIVATE SPARKLE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
                                               SPARKLE_BUILD_DIR="${PROJECT_BINARY_DIR}"
                                               SPARKLE_WITH_CURL=$<BOOL:${SPARKLE_CURL}>)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        # Lets the few tests that cannot hold under user-mode emulation skip with a reason.
        target_compile_definitions(${name} PRIVATE SPARKLE_UNDER_EMULATION=1)
    endif()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${SPARKLE_TEST_TMPDIR_PROPERTIES} LABELS "${ARG_LABELS}")
endfunction()

# sparkle_bench(NAME SOURCES ... [LIBS ...]) : a Google Benchmark program.
function(sparkle_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    sparkle_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt, but
# those SPARKLE_SKIP_FOLDERS names (paths from the source root; the phone build sets it).
function(sparkle_add_subfolders)
    file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT entries)
    foreach(entry ${entries})
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${entry})
        if(relative IN_LIST SPARKLE_SKIP_FOLDERS)
            continue()
        endif()
        if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt)
            add_subdirectory(${entry})
        endif()
    endforeach()
endfunction()

# sparkle_program_path(VAR TARGET): a path that starts the built program TARGET on the build
# machine, for tests that run programs: the program itself, or in a cross build a script
# beside it that runs it under the emulator.
function(sparkle_program_path var target)
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
        set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
        return()
    endif()
    set(words "")
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
        string(APPEND words "'${word}' ")
    endforeach()
    set(script ${PROJECT_BINARY_DIR}/emulated/${target})
    set(${var} ${script} PARENT_SCOPE)
    get_property(done GLOBAL PROPERTY SPARKLE_EMULATED_PROGRAMS)
    if(target IN_LIST done)
        return()
    endif()
    set_property(GLOBAL APPEND PROPERTY SPARKLE_EMULATED_PROGRAMS ${target})
    file(GENERATE OUTPUT ${script}
         CONTENT "#!/bin/sh\nexec ${words}'$<TARGET_FILE:${target}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
