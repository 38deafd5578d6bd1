# Benchmarks: bench/<name>.cpp becomes one Google Benchmark executable linked with the engine
# and with the anchors it measures against (SQLite, OpenSSL). Each reports its figures as a
# ratio to an anchor measured in the same run.
find_package(benchmark REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(src IN LISTS benches)
  get_filename_component(base ${src} NAME_WE)
  add_executable(bench_${base} ${src})
  target_link_libraries(bench_${base} PRIVATE sql benchmark::benchmark SQLite::SQLite3 OpenSSL::Crypto)
endforeach()
# The SQLCipher anchor of bench_storage (and bench_components) runs in a process of its own: SQLCipher and SQLite both
# export sqlite3_*.
find_library(SQLCIPHER_LIBRARY sqlcipher)
find_path(SQLCIPHER_INCLUDE_DIR sqlite3.h PATHS /usr/include/sqlcipher NO_DEFAULT_PATH)
if(SQLCIPHER_LIBRARY AND SQLCIPHER_INCLUDE_DIR AND TARGET bench_storage)
  add_executable(bench_storage_sqlcipher ${CMAKE_SOURCE_DIR}/bench/sqlcipher/storage_sqlcipher.cpp)
  target_include_directories(bench_storage_sqlcipher BEFORE PRIVATE ${SQLCIPHER_INCLUDE_DIR})
  target_include_directories(bench_storage_sqlcipher PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(bench_storage_sqlcipher PRIVATE ${SQLCIPHER_LIBRARY})
  add_dependencies(bench_storage bench_storage_sqlcipher)
  target_compile_definitions(bench_storage PRIVATE SQLCIPHER_ANCHOR="$<TARGET_FILE:bench_storage_sqlcipher>")
  # The same program is the encrypted anchor of bench_components.
  if(TARGET bench_components)
    add_dependencies(bench_components bench_storage_sqlcipher)
    target_compile_definitions(bench_components PRIVATE SQLCIPHER_ANCHOR="$<TARGET_FILE:bench_storage_sqlcipher>")
  endif()
  # And of bench_dml.
  if(TARGET bench_dml)
    add_dependencies(bench_dml bench_storage_sqlcipher)
    target_compile_definitions(bench_dml PRIVATE SQLCIPHER_ANCHOR="$<TARGET_FILE:bench_storage_sqlcipher>")
  endif()
endif()
