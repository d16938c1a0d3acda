# One static library per source folder. The sources are the folder's own *.cpp
# files (not those of sub folders, which are libraries of their own).
function(kiv_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SYSTEM_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_SYSTEM_LIBS})
endfunction()

# One test program per test folder, registered test by test with CTest. A
# suite named ...InChild runs only inside a child its parent test starts (on a
# display or with settings of the parent's making): CTest does not list it.
# RESOURCE_LOCK names a resource its tests never share with another test
# holding the same lock (the display, for simulated pointer and keys).
function(kiv_test name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "DEPENDS" ${ARGN})
  set(lock "")
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} kiv_testsupport GTest::gtest GTest::gmock)
  # The discovered tests get their properties as one flat list, in which a
  # property with several values keeps only the first: one variable each.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 120
    TEST_FILTER "-*InChild.*"
    PROPERTIES ENVIRONMENT "KIV_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "KIV_FIXTURES_DIR=set:${PROJECT_SOURCE_DIR}/../shared/fixtures"
               ${lock})
endfunction()

# Definitions that carry a path of the build tree go to the sources that use
# them alone: the rest of a test program compiles the same in every clone and
# the compiler cache serves it from one clone to another.
function(kiv_source_paths sources)
  set_property(SOURCE ${sources} APPEND PROPERTY COMPILE_DEFINITIONS ${ARGN})
endfunction()
