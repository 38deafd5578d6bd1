# The report tests use the application object of the user-interface tests' support.
file(GLOB report_tests CONFIGURE_DEPENDS ${tdir}/*_test.cpp)
foreach(src IN LISTS report_tests)
  get_filename_component(base ${src} NAME_WE)
  target_link_libraries(test_${tag}_${base} PRIVATE testsupport_platform_ui)
endforeach()
