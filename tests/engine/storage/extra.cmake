# The second process of the multi-process storage tests.
add_executable(storage_peer ${CMAKE_SOURCE_DIR}/tests/engine/storage/peer/StoragePeer.cpp)
target_link_libraries(storage_peer PRIVATE storage)
if(TARGET test_engine_storage_KMRMultiProcess_test)
  add_dependencies(test_engine_storage_KMRMultiProcess_test storage_peer)
  target_compile_definitions(test_engine_storage_KMRMultiProcess_test PRIVATE
    STORAGE_PEER="$<TARGET_FILE:storage_peer>")
endif()
