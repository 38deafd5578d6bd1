# The report tests use the application object of the user-interface tests' support.
foreach(t IN LISTS QUORVEL_LAYER_TEST_TARGETS)
  target_link_libraries(${t} PRIVATE testsupport_platform_ui)
endforeach()
# Reading a picture makes Qt probe its image plugins, and the JPEG plugin's library keeps
# thread-local data. Loaded late, that data is dynamic TLS, which this compiler's LeakSanitizer
# misreads at exit whenever the block happens to start 16 bytes into a page (its tracer crashes
# and the test fails). Loaded with the program, the data is static TLS and never misread.
if(QUORVEL_SANITIZE)
  find_library(QUORVEL_LIBJPEG NAMES libjpeg.so.62 jpeg)
  if(QUORVEL_LIBJPEG)
    target_link_libraries(testsupport_platform_report PUBLIC "-Wl,--push-state,--no-as-needed" ${QUORVEL_LIBJPEG}
      "-Wl,--pop-state")
  endif()
endif()
