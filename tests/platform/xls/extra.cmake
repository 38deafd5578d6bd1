# The workbook tests use the test helpers of the OS layer (temporary folders, spawned programs).
target_link_libraries(test_platform_xls_Workbook_test PRIVATE testsupport_platform_os)
