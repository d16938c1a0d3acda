# One static library per source folder. The sources are the folder's own *.cpp
# files (not those of sub folders, which are libraries of their own). They compile in batches (kiv_batch_sources, below).
function(kiv_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SYSTEM_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_SYSTEM_LIBS})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kiv_batch_sources [[${name}]] [[${sources}]])")
endfunction()

# A library's or a test program's own sources compile in batches, each batch
# one translation unit that includes them: most of a file's compile goes to
# the headers it shares with its neighbours (wx, gtest) and to the inline code
# they make it emit, which a batch parses and emits once. Measured on the GUI
# tests, a batch of six took 41 % of the time its files took alone. The batch
# files name the sources by their path from the top of the tree, so they read
# the same in every clone and the compiler cache serves them from one to
# another. A source with definitions of its own (kiv_source_paths) compiles
# alone. Names at file scope (anonymous namespaces, static functions, macros)
# must differ between the files of one library or test program.
set(KIV_BATCH_SIZE 16 CACHE STRING "Sources compiled as one translation unit (1: each alone)")

function(kiv_batch_sources name sources)
  if(KIV_BATCH_SIZE LESS_EQUAL 1)
    return()
  endif()
  get_target_property(remaining ${name} SOURCES)
  set(content "")
  set(count 0)
  set(batch 0)
  foreach(source IN LISTS sources)
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    if(definitions)
      continue()
    endif()
    list(REMOVE_ITEM remaining ${source})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND content "#include \"${path}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL KIV_BATCH_SIZE)
      kiv_write_batch(${name} ${batch} "${content}")
      list(APPEND remaining ${batch_file})
      math(EXPR batch "${batch} + 1")
      set(content "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    kiv_write_batch(${name} ${batch} "${content}")
    list(APPEND remaining ${batch_file})
  endif()
  set_property(TARGET ${name} PROPERTY SOURCES ${remaining})
endfunction()

# Writes only when the content changed, so a configure run rebuilds nothing.
function(kiv_write_batch name batch content)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch${batch}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
  # A test's fixture class in an anonymous namespace is the test file's own,
  # as it was when the file compiled alone: no header shares it.
  set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  set(batch_file ${file} PARENT_SCOPE)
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
  # Batched once the folder's CMakeLists.txt has set its per-source definitions.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kiv_batch_sources [[${name}]] [[${sources}]])")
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
