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
# Two copies of the real program on one drive, each driven by a script of clicks and keys.
add_executable(driven_program_peer ${CMAKE_CURRENT_LIST_DIR}/peer/DrivenProgramPeer.cpp)
target_link_libraries(driven_program_peer PRIVATE program testsupport_app_shell testsupport_platform_ui)
add_dependencies(test_app_program_ProgramCopies_test driven_program_peer)
target_compile_definitions(test_app_program_ProgramCopies_test PRIVATE DRIVEN_PROGRAM_PEER="$<TARGET_FILE:driven_program_peer>")
# The set-up killed at a file event, in a peer process.
add_executable(setup_crash_peer ${CMAKE_CURRENT_LIST_DIR}/peer/SetupCrashPeer.cpp)
target_link_libraries(setup_crash_peer PRIVATE program)
add_dependencies(test_app_program_SchoolDatabase_test setup_crash_peer)
target_compile_definitions(test_app_program_SchoolDatabase_test PRIVATE SETUP_CRASH_PEER="$<TARGET_FILE:setup_crash_peer>")
# The whole class again on a virtual X server (its CI-sized run), with no session bus to reach:
# the platform's attempt to connect to one otherwise leaves an allocation of libdbus behind.
find_program(QUORVEL_XVFB_RUN xvfb-run)
if(QUORVEL_XVFB_RUN)
  add_test(NAME ClassScenarioXvfb COMMAND ${QUORVEL_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
           $<TARGET_FILE:test_app_program_ClassScenario_test>)
  set_tests_properties(ClassScenarioXvfb PROPERTIES TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;DBUS_SESSION_BUS_ADDRESS=disabled:")
endif()
