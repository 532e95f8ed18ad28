# kit_warnings(target): the house warning set for our own code.
# On Windows it also swaps each source X.cpp that has a twin X_win.cpp beside it for
# that twin (the platform's side of a file lives next to the POSIX one), and gives
# every program the Windows manifest.
function(kit_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(WIN32)
    kit_use_windows_twins(${target})
  endif()
endfunction()

function(kit_use_windows_twins target)
  get_target_property(sources ${target} SOURCES)
  set(swapped)
  foreach(source IN LISTS sources)
    get_filename_component(stem ${source} NAME_WLE)
    get_filename_component(dir ${source} DIRECTORY)
    if(NOT IS_ABSOLUTE "${dir}")
      set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endif()
    if(source MATCHES "\\.cpp$" AND EXISTS ${dir}/${stem}_win.cpp)
      list(APPEND swapped ${dir}/${stem}_win.cpp)
    else()
      list(APPEND swapped ${source})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${swapped})
  # Every program carries the manifest: UTF-8 as its code page, common controls 6, no elevation.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL EXECUTABLE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/windows/kit.rc)
  endif()
endfunction()

# kit_gtest(name SOURCES... LIBS...): a GoogleTest binary registered with ctest.
function(kit_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  kit_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# kit_qtest(name SOURCES... LIBS...): a QtTest binary run on the offscreen platform.
function(kit_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  kit_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
