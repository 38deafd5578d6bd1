# The report layouts' tests render to PDF and keep their pages as pictures with the helpers of the
# shell's report tests.
foreach(t IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  if(t MATCHES "^test_app_evaluation_reports_")
    target_link_libraries(${t} PRIVATE testsupport_app_shell)
  endif()
endforeach()
