# The program's application object, its start-up and shutdown, the EDS
# document template and the command line. The program itself is built in
# CMakeLists.txt; the application's tests run in a program of their own,
# whose application object is the spectrum program's.
list(APPEND VELRIXEDSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/commandline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/edstemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/toolbarart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/velrixedsapp.cpp)
list(APPEND VELRIXEDSUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_commandline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_edstemplate.cpp)

if(VELRIX_BUILD_TESTS)
  # Modules with the spectrum program's hooks, each logging its calls.
  set(eds_fake_dir "${CMAKE_BINARY_DIR}/tests/edsfakemodules")
  foreach(fake fakeedsfirst fakeedssecond)
    add_library(${fake} MODULE ${CMAKE_CURRENT_LIST_DIR}/tests/fakemods/fakeedsmodule.cpp)
    target_link_libraries(${fake} PRIVATE platform)
    target_include_directories(${fake} PRIVATE ${PROJECT_SOURCE_DIR}/base/app/core/include)
    target_compile_definitions(${fake} PRIVATE FAKE_NAME="${fake}")
    set_target_properties(${fake} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${eds_fake_dir}" PREFIX "lib")
  endforeach()
  list(APPEND VELRIXEDSUI_TEST_DEPS fakeedsfirst fakeedssecond)

  velrix_test(velrixedsapp_tests LABEL velrixeds
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/app/test_velrixedsapp.cpp
    LIBS velrixedsui)
  target_compile_definitions(velrixedsapp_tests PRIVATE VELRIXEDS_FAKE_MODULES="${eds_fake_dir}")
  add_dependencies(velrixedsapp_tests fakeedsfirst fakeedssecond velrixeds)
endif()
