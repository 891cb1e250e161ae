# The engine's libraries, one per module and one per backend, and the include access that
# follows their links.
#
# An engine library does not include from the source root. The headers of each folder it owns
# are linked (symbolic links, one per header) into a folder of its own in the build tree,
# <build>/floors/<target>/engine/<folder>/, and that folder is the library's public include
# directory. A source file therefore reaches "engine/x/y.h" only when its library links the
# library that owns engine/x: an include that runs against the links fails to compile, with
# the compiler naming the header it cannot find. A backend's subfolder belongs to the backend's
# library, not to its module's, so a module cannot reach its own backends either.

# sparkle_engine_library(NAME [INTERFACE|OBJECT] [SOURCES ...] [PUBLIC ...] [PRIVATE ...])
# A library owning the headers of the current source folder. SOURCES are relative to that
# folder; PUBLIC and PRIVATE are what it links. Without sources it is an INTERFACE library
# (headers only); OBJECT makes an object library.
function(sparkle_engine_library name)
    cmake_parse_arguments(ARG "INTERFACE;OBJECT" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    if(ARG_INTERFACE OR NOT ARG_SOURCES)
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
    else()
        if(ARG_OBJECT)
            add_library(${name} OBJECT ${ARG_SOURCES})
        else()
            add_library(${name} STATIC ${ARG_SOURCES})
        endif()
        sparkle_warnings(${name})
        target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    endif()
    file(REMOVE_RECURSE ${PROJECT_BINARY_DIR}/floors/${name})
    sparkle_engine_headers(${name} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Links the headers of FOLDER (absolute, or relative to the current source folder) into the
# include root ROOT, under the folder's path from the source root.
function(sparkle_stage_headers root folder)
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
    file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
    file(MAKE_DIRECTORY ${root}/${relative})
    foreach(header IN LISTS headers)
        get_filename_component(file ${header} NAME)
        file(CREATE_LINK ${header} ${root}/${relative}/${file} SYMBOLIC)
    endforeach()
endfunction()

# sparkle_engine_headers(TARGET FOLDER): TARGET owns the headers of FOLDER too (a folder whose
# code is part of another module's library).
function(sparkle_engine_headers target folder)
    set(root ${PROJECT_BINARY_DIR}/floors/${target})
    sparkle_stage_headers(${root} ${folder})
    get_target_property(type ${target} TYPE)
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT root IN_LIST dirs)
        if(type STREQUAL "INTERFACE_LIBRARY")
            target_include_directories(${target} INTERFACE ${root})
        else()
            target_include_directories(${target} PUBLIC ${root})
        endif()
    endif()
endfunction()

# sparkle_engine_sources(TARGET SOURCES...): sources of the current folder compiled into
# another folder's library, whose headers it also owns.
function(sparkle_engine_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    sparkle_engine_headers(${target} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# sparkle_engine_part(NAME INTO TARGET SOURCES ... [REACH folder ...] [LINKS ...])
# The current folder is part of TARGET's library (which owns its headers and archives its
# objects), but its sources are compiled as an object library of their own, NAME, that reaches
# only its own headers, those of the REACH folders and those of the LINKS libraries: a folder
# that must share a library with folders above it keeps its own floor.
function(sparkle_engine_part name)
    cmake_parse_arguments(ARG "" "INTO" "SOURCES;REACH;LINKS" ${ARGN})
    add_library(${name} OBJECT ${ARG_SOURCES})
    sparkle_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
    set(root ${PROJECT_BINARY_DIR}/floors/${name})
    file(REMOVE_RECURSE ${root})
    foreach(folder ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_REACH})
        sparkle_stage_headers(${root} ${folder})
    endforeach()
    target_include_directories(${name} PRIVATE ${root})
    target_sources(${ARG_INTO} PRIVATE $<TARGET_OBJECTS:${name}>)
    sparkle_engine_headers(${ARG_INTO} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
