# add_project_gtest(NAME SOURCES ... [LIBS ...] [LABELS ...] [ENV ...])
#   One GoogleTest program in build/bin, its cases registered one by one with CTest.
# add_project_qttest(NAME SOURCES ... [LIBS ...] [LABELS ...])
#   One Qt Test program, run offscreen.
include(GoogleTest)

function(add_project_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  project_warnings(${name})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "LZH_SHARED=${LZH_SHARED_DIR};${ARG_ENV}"
    DISCOVERY_TIMEOUT 60)
endfunction()

function(add_project_qttest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  project_warnings(${name})
  if(NOT ARG_LABELS)
    set(ARG_LABELS gui)
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LZH_SHARED=${LZH_SHARED_DIR}")
endfunction()
