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
