# The answer sheets' tests drive real windows with the ui tests' application and input helpers.
foreach(target IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  if(target MATCHES "_Calificar[0-9]+_test$")
    target_link_libraries(${target} PRIVATE testsupport_platform_ui)
  endif()
endforeach()
# Screenshots of the sheets are saved under the build tree.
target_compile_definitions(testsupport_app_evaluation PRIVATE QUORVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
