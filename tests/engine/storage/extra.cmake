# The second process of the multi-process storage tests: every storage test may start it through
# storagetest::PeerProcess(STORAGE_PEER).
add_executable(storage_peer ${CMAKE_SOURCE_DIR}/tests/engine/storage/peer/StoragePeer.cpp)
target_link_libraries(storage_peer PRIVATE storage testsupport_engine_storage)
foreach(t IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  add_dependencies(${t} storage_peer)
  target_compile_definitions(${t} PRIVATE STORAGE_PEER="$<TARGET_FILE:storage_peer>")
endforeach()
