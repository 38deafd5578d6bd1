# The main window's tests drive the school-record form and keep pictures with the shell's helpers.
foreach(target IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${target} PRIVATE testsupport_app_shell)
endforeach()
