# ferrowyn_add_test(<name> [SHARED_BUFFER] SOURCES <files...> LIBS <targets...>)
# One GoogleTest program, its tests discovered by CTest when they run (so a crashing
# program fails its tests instead of the build).
function(ferrowyn_add_test name)
  cmake_parse_arguments(arg "SHARED_BUFFER" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE FERROWYN_LIBRARY_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}"
                                             FERROWYN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "FERROWYN_LIBRARY_DIR=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
  # SHARED_BUFFER: the program runs a second time with the I/O stand-in handing each
  # request's input and output in one buffer, so replies that write their output before
  # reading their input fail too.
  if(arg_SHARED_BUFFER)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "SharedBuffer:"
                         PROPERTIES ENVIRONMENT
                         "FERROWYN_LIBRARY_DIR=${CMAKE_LIBRARY_OUTPUT_DIRECTORY};FERROWYN_IO_SHARED_BUFFER=1")
  endif()
endfunction()
