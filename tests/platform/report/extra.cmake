# The report tests use the application object of the user-interface tests' support.
foreach(t IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${t} PRIVATE testsupport_platform_ui)
endforeach()
