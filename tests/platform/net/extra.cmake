# The SSH and SFTP tests use the test helpers of the OS layer (temporary folders, spawned
# programs) to run their loopback server.
target_link_libraries(testsupport_platform_net PUBLIC testsupport_platform_os)
target_compile_definitions(testsupport_platform_net PRIVATE QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
