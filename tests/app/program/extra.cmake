# The main window's tests drive the school-record form and keep pictures with the shell's helpers.
foreach(target IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${target} PRIVATE testsupport_app_shell)
endforeach()
foreach(target IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${target} PRIVATE testsupport_platform_os)
endforeach()
# A peer executable (peer/<source>) linked with `library`, built for the test <test> that finds
# it under the macro `define`.
function(quorvel_program_peer name source library test define)
  add_executable(${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/peer/${source})
  target_link_libraries(${name} PRIVATE ${library})
  add_dependencies(test_app_program_${test} ${name})
  target_compile_definitions(test_app_program_${test} PRIVATE ${define}="$<TARGET_FILE:${name}>")
endfunction()
# The start-up tests run the program's start over a data module in memory in a peer process.
quorvel_program_peer(program_peer ProgramPeer.cpp testsupport_app_program RunProgram_test PROGRAM_PEER)
# The smoke test starts the built program under xvfb.
add_dependencies(test_app_program_XvfbSmoke_test Quorvel16)
target_compile_definitions(test_app_program_XvfbSmoke_test PRIVATE QUORVEL_PROGRAM="$<TARGET_FILE:Quorvel16>")
# A save killed between its two posts, in a peer process.
quorvel_program_peer(sheet_save_peer SheetSavePeer.cpp program Datos_test SHEET_SAVE_PEER)
# The register's deletion and compaction killed at a file event, in a peer process.
quorvel_program_peer(register_crash_peer RegisterCrashPeer.cpp program RegisterCrash_test REGISTER_CRASH_PEER)
# The whole-class tests score what they typed by the evaluation tests' own key tables.
foreach(target IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${target} PRIVATE testsupport_app_evaluation)
endforeach()
# The in-process fixture makes a drive of its own and the application object.
target_link_libraries(testsupport_app_program PUBLIC testsupport_platform_os testsupport_platform_ui)
# Two copies of the real program on one drive, each driven by a script of clicks and keys.
quorvel_program_peer(driven_program_peer DrivenProgramPeer.cpp testsupport_app_program ProgramCopies_test
                     DRIVEN_PROGRAM_PEER)
target_link_libraries(driven_program_peer PRIVATE testsupport_app_shell)
# The set-up killed at a file event, in a peer process.
quorvel_program_peer(setup_crash_peer SetupCrashPeer.cpp program SchoolDatabase_test SETUP_CRASH_PEER)
# The whole class again on a virtual X server (its CI-sized run), with no session bus to reach:
# the platform's attempt to connect to one otherwise leaves an allocation of libdbus behind.
find_program(QUORVEL_XVFB Xvfb)
if(QUORVEL_XVFB)
  add_test(NAME ClassScenarioXvfb COMMAND ${CMAKE_CURRENT_LIST_DIR}/with_xvfb.sh
           $<TARGET_FILE:test_app_program_ClassScenario_test>)
  set_tests_properties(ClassScenarioXvfb PROPERTIES TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;DBUS_SESSION_BUS_ADDRESS=disabled:")
endif()
# The end-to-end run sends to the loopback SFTP server of the SSH tests.
target_link_libraries(test_app_program_EndToEnd_test PRIVATE testsupport_platform_net)
