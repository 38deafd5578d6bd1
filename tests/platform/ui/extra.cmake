# Clicks delivered as the window system does go through Qt's test module.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(testsupport_platform_ui PUBLIC Qt6::Test)
