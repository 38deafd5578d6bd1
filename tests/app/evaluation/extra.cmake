# The report layouts' tests render to PDF and keep their pages as pictures with the helpers of the
# shell's report tests.
foreach(t IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  if(t MATCHES "^test_app_evaluation_reports_|_(Informecentro|TableSheetStore)_test$")
    target_link_libraries(${t} PRIVATE testsupport_app_shell)
  endif()
  # The answer sheets' and the class list's tests drive real windows with the ui tests'
  # application and input helpers.
  if(t MATCHES "_(Calificar[0-9]+|Cali00)_test$")
    target_link_libraries(${t} PRIVATE testsupport_platform_ui)
  endif()
endforeach()
# Screenshots of the sheets are saved under the build tree.
target_compile_definitions(testsupport_app_evaluation PRIVATE QUORVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
