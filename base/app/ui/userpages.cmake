# Users, notes, options sheets, the modules page, the standard printed page
# and the colours and lines page.
list(APPEND VELRIXPAGES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/userpagesresources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/usersettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/userdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/operatorspage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/usernotesdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/colourslines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modulespage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/standardpage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/optionsheets.cpp)
list(APPEND VELRIXPAGES_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_usersettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_userpages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_optionpages.cpp)

# A run-time module with a version record, for the modules page.
if(VELRIX_BUILD_TESTS AND EXISTS ${PROJECT_SOURCE_DIR}/base/app/core/tests/fakemods/fakemodule.cpp)
  add_library(fakeversioned MODULE ${PROJECT_SOURCE_DIR}/base/app/core/tests/fakemods/fakemodule.cpp)
  target_include_directories(fakeversioned PRIVATE ${PROJECT_SOURCE_DIR}/base/app/core/include)
  target_link_libraries(fakeversioned PRIVATE platform)
  target_compile_definitions(fakeversioned PRIVATE
    FAKE_NAME="fakeversioned" FAKE_ENTRY=1 FAKE_ID="" FAKE_COMMAND=4801)
  set_target_properties(fakeversioned PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/userpagesmodules" PREFIX "lib")
  velrix_version_record(fakeversioned)
  list(APPEND VELRIXPAGES_TEST_DEPS fakeversioned fakeharvest)
endif()
