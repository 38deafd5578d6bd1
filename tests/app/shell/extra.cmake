# The single-instance tests start copies of a tiny peer program built on the shell's check.
add_executable(checkprevious_peer ${CMAKE_CURRENT_LIST_DIR}/peer/CheckPreviousPeer.cpp)
target_link_libraries(checkprevious_peer PRIVATE shell)
add_dependencies(test_app_shell_CheckPrevious_test checkprevious_peer)
target_compile_definitions(test_app_shell_CheckPrevious_test PRIVATE CHECKPREVIOUS_PEER="$<TARGET_FILE:checkprevious_peer>")
target_link_libraries(test_app_shell_CheckPrevious_test PRIVATE testsupport_platform_os)
# The configuration's test runs the upload's settings against the loopback SFTP server of the
# SSH tests.
target_link_libraries(test_app_shell_ProgramConfig_test PRIVATE testsupport_platform_net)
# The report layouts' tests write PDF files with the report tests' helpers and keep their pages
# as pictures under the build folder.
target_link_libraries(testsupport_app_shell PUBLIC testsupport_platform_report testsupport_platform_ui)
target_compile_definitions(testsupport_app_shell PRIVATE QUORVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
# The pupil import's tests write their workbooks with Python's xlwt and start programs.
target_link_libraries(test_app_shell_Carga_test PRIVATE testsupport_platform_os)
target_link_libraries(test_app_shell_CargaForm_test PRIVATE testsupport_platform_os)
# The upload's tests send to the loopback SFTP server of the SSH tests.
target_link_libraries(test_app_shell_Envio_test PRIVATE testsupport_platform_net)
