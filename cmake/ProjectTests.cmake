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
  # NO_PRETTY_VALUES: named parameter cases keep their names instead of a byte dump.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES LABELS "${ARG_LABELS}"
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests splits a list value given in PROPERTIES into separate arguments,
  # so the environment (a list) is set by a script CTest runs after the discovered tests'.
  set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  string(JOIN ";" env "LZH_TEST_DATA=${LZH_TEST_DATA_DIR}" ${ARG_ENV})
  file(WRITE ${env_script}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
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
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LZH_TEST_DATA=${LZH_TEST_DATA_DIR}")
endfunction()
