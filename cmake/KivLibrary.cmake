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
# A test program ON_DISPLAY asks CTest for a display of its own, since its
# simulated pointer and keys reach whichever window is on top: scripts/test
# starts several virtual displays and names them in a resource file
# (resource "displays", id the display's number). A run without that file
# gets no allotment; the test program's main then waits for a lock on the
# display it finds in DISPLAY, so two programs still never share one. Their
# tests carry the label "display" (ctest -L display).
function(kiv_test name)
  cmake_parse_arguments(ARG "ON_DISPLAY" "" "DEPENDS" ${ARGN})
  set(display "")
  if(ARG_ON_DISPLAY)
    set(display RESOURCE_GROUPS displays:1 LABELS display)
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
               ${display})
endfunction()

# Definitions that carry a path of the build tree go to the sources that use
# them alone: the rest of a test program compiles the same in every clone and
# the compiler cache serves it from one clone to another.
function(kiv_source_paths sources)
  set_property(SOURCE ${sources} APPEND PROPERTY COMPILE_DEFINITIONS ${ARGN})
endfunction()
