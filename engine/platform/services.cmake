# Platform services beside the file system and settings: URL openers and the game's host settings.
target_sources(engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/desktop/DesktopNotices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktop/DesktopUrlOpener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostSettings.cpp)
