# The component tests run the data-access framework's dataset contract suite on the engine's
# datasets: they need its helpers.
foreach(t IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${t} PRIVATE testsupport_platform_data)
endforeach()
