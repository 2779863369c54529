# The editor's application folder is its project folder at every start: beside the
# program there may stand only the shipped lib/ and examples/ folders, never the build's
# own files (CMakeFiles, generated sources, libraries).
# cmake -DAPP_DIR=<folder> -P app_folder.cmake
cmake_policy(SET CMP0057 NEW)
file(GLOB entries RELATIVE ${APP_DIR} LIST_DIRECTORIES true ${APP_DIR}/*)
set(allowed "点我启动VOK;vok-editor;lib;examples")
foreach(entry IN LISTS entries)
    if(NOT entry IN_LIST allowed)
        message(FATAL_ERROR "the application folder ${APP_DIR} holds ${entry}")
    endif()
endforeach()
foreach(needed IN LISTS allowed)
    if(NOT EXISTS ${APP_DIR}/${needed})
        message(FATAL_ERROR "the application folder ${APP_DIR} lacks ${needed}")
    endif()
endforeach()
message(STATUS "the application folder holds: ${entries}")
