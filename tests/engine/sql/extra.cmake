# The component tests run the data-access framework's dataset contract suite on the engine's
# datasets: they need its helpers.
foreach(t IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${t} PRIVATE testsupport_platform_data)
endforeach()
# The second process of the multi-user SQL tests, driven through storagetest::PeerProcess(SQL_PEER).
add_executable(sql_peer ${CMAKE_SOURCE_DIR}/tests/engine/sql/peer/SQLPeer.cpp)
target_link_libraries(sql_peer PRIVATE sql testsupport_engine_storage)
target_include_directories(sql_peer PRIVATE ${CMAKE_SOURCE_DIR})
foreach(t IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${t} PRIVATE testsupport_engine_storage)
  add_dependencies(${t} sql_peer)
  target_compile_definitions(${t} PRIVATE SQL_PEER="$<TARGET_FILE:sql_peer>")
endforeach()
# The SQL tests' reference engine: SQLite, run through the dialect helper of support/.
target_link_libraries(testsupport_engine_sql PUBLIC SQLite::SQLite3)
