# The main window's tests drive the school-record form and keep pictures with the shell's helpers.
foreach(target IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${target} PRIVATE testsupport_app_shell)
endforeach()
foreach(target IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${target} PRIVATE testsupport_platform_os)
endforeach()
# The start-up tests run the program's start over a data module in memory in a peer process.
add_executable(program_peer ${CMAKE_CURRENT_LIST_DIR}/peer/ProgramPeer.cpp)
target_link_libraries(program_peer PRIVATE testsupport_app_program)
add_dependencies(test_app_program_RunProgram_test program_peer)
target_compile_definitions(test_app_program_RunProgram_test PRIVATE PROGRAM_PEER="$<TARGET_FILE:program_peer>")
# The smoke test starts the built program under xvfb.
add_dependencies(test_app_program_XvfbSmoke_test Quorvel16)
target_compile_definitions(test_app_program_XvfbSmoke_test PRIVATE QUORVEL_PROGRAM="$<TARGET_FILE:Quorvel16>")
# A save killed between its two posts, in a peer process.
add_executable(sheet_save_peer ${CMAKE_CURRENT_LIST_DIR}/peer/SheetSavePeer.cpp)
target_link_libraries(sheet_save_peer PRIVATE program)
add_dependencies(test_app_program_Datos_test sheet_save_peer)
target_compile_definitions(test_app_program_Datos_test PRIVATE SHEET_SAVE_PEER="$<TARGET_FILE:sheet_save_peer>")
# The register's deletion and compaction killed at a file event, in a peer process.
add_executable(register_crash_peer ${CMAKE_CURRENT_LIST_DIR}/peer/RegisterCrashPeer.cpp)
target_link_libraries(register_crash_peer PRIVATE program)
add_dependencies(test_app_program_RegisterCrash_test register_crash_peer)
target_compile_definitions(test_app_program_RegisterCrash_test PRIVATE REGISTER_CRASH_PEER="$<TARGET_FILE:register_crash_peer>")
# The whole-class tests score what they typed by the evaluation tests' own key tables.
foreach(target IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${target} PRIVATE testsupport_app_evaluation)
endforeach()
# The in-process fixture makes a drive of its own and the application object.
target_link_libraries(testsupport_app_program PUBLIC testsupport_platform_os testsupport_platform_ui)
# The end-to-end run sends to the loopback SFTP server of the SSH tests.
target_link_libraries(test_app_program_EndToEnd_test PRIVATE testsupport_platform_net)
