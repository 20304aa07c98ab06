# The Upgrade tab's USB-HID upgrade loop: no widgets, so the tests and the
# benchmark link it without the windows.
add_library(upgrade_hidloop STATIC ${CMAKE_CURRENT_LIST_DIR}/UpgradeOverHid.cpp)
target_include_directories(upgrade_hidloop PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(upgrade_hidloop PUBLIC upgrade_engine upgrade_packfile upgrade_link platform_clock)
