# Tests mirror the source folders: tests/<dir>/[<sub>/...]<name>_test.cpp becomes one executable,
# test_<dir>_<sub>_<name>, linked with the layer of <dir>. Every .cpp under a support/ folder of a
# layer's tests forms one helper library linked into each test of that layer; peer/ folders hold
# second-process executables and are never tests. tests/<dir>/extra.cmake, when present, adds
# what a layer needs more (peer executables, fixtures); it sees the layer's test targets in
# QUORVEL_LAYER_TEST_TARGETS. Every test may use SQLite and OpenSSL as independent references.
# Test executables see QUORVEL_SOURCE_DIR and QUORVEL_BINARY_DIR.
find_package(GTest REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
include(GoogleTest)

get_property(layers GLOBAL PROPERTY QUORVEL_LAYERS)
foreach(entry IN LISTS layers)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 layer)
  list(GET pair 1 dir)
  set(tdir ${CMAKE_SOURCE_DIR}/tests/${dir})
  if(NOT EXISTS ${tdir})
    continue()
  endif()
  string(REPLACE "/" "_" tag "${dir}")
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${tdir}/*.cpp)
  list(FILTER support INCLUDE REGEX "/support/[^/]*\\.cpp$|/support/.*/[^/]*\\.cpp$")
  set(supportlib "")
  if(support)
    set(supportlib testsupport_${tag})
    add_library(${supportlib} STATIC ${support})
    target_link_libraries(${supportlib} PUBLIC ${layer} GTest::gtest)
    target_include_directories(${supportlib} PUBLIC ${CMAKE_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${tdir}/*_test.cpp)
  list(FILTER tests EXCLUDE REGEX "/(support|peer)/")
  set(QUORVEL_LAYER_TEST_TARGETS "")
  foreach(src IN LISTS tests)
    file(RELATIVE_PATH rel ${tdir} ${src})
    string(REGEX REPLACE "\\.cpp$" "" rel "${rel}")
    string(REPLACE "/" "_" rel "${rel}")
    set(exe test_${tag}_${rel})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE ${layer} ${supportlib} GTest::gtest GTest::gmock GTest::gtest_main
      SQLite::SQLite3 OpenSSL::Crypto)
    target_compile_definitions(${exe} PRIVATE
      QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUORVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(layer MATCHES "^(ui|report|shell|evaluation|program)$")
      set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    endif()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    list(APPEND QUORVEL_LAYER_TEST_TARGETS ${exe})
  endforeach()
  if(EXISTS ${tdir}/extra.cmake)
    include(${tdir}/extra.cmake)
  endif()
endforeach()
# No two files of one program may define the same type name at namespace scope: the compiler and
# the linker let it pass, and the program would then run one type's code on the other.
add_test(NAME unique_type_names COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/check_unique_types.py
  ${CMAKE_SOURCE_DIR})
add_test(NAME unique_type_names_checker COMMAND /usr/bin/python3
  ${CMAKE_SOURCE_DIR}/tests/tools/check_unique_types_test.py)
