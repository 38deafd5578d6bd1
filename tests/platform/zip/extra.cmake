# The zip tests use the test helpers of the OS layer (temporary folders, spawned programs).
target_link_libraries(test_platform_zip_ZipWriter_test PRIVATE testsupport_platform_os)
