# ferrowyn_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest program, its tests discovered by CTest when they run (so a crashing
# program fails its tests instead of the build).
function(ferrowyn_add_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE FERROWYN_LIBRARY_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}"
                                             FERROWYN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "FERROWYN_LIBRARY_DIR=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
endfunction()
