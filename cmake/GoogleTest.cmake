# GoogleTest: the installed package for native builds; built from the sources
# in /usr/src/googletest when cross-compiling.
if(NOT VANTIX_BUILD_TESTS)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Recent GoogleTest sources define the namespaced names themselves.
  foreach(library gtest gtest_main gmock)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# vantix_test(name [SERIAL] SOURCES... LIBS ...): one test program, its cases
# listed to ctest. SERIAL cases run alone: they measure timing, which other
# tests running beside them on a small machine would disturb.
# Cross-built programs run under an emulator (Wine) that takes seconds to start,
# so there each program is one ctest test that runs all its cases at once.
function(vantix_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;LIBS" ${ARGN})
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vantix_tool_support GTest::gtest_main GTest::gtest Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  vantix_strict(${name})
  # The test programs' own code needs no more than line tables and light
  # optimisation (what they test is built as shipped); GoogleTest's templates
  # then compile in about half the time.
  if(NOT MSVC)
    target_compile_options(${name} PRIVATE -O1 -g1)
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no
      WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 RUN_SERIAL ${serial})
  else()
    # Names come from the cases themselves, not from a dump of their parameters.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
      WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
      PROPERTIES TIMEOUT 300 RUN_SERIAL ${serial})
  endif()
endfunction()
