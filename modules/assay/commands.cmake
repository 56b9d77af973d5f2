list(APPEND ASSAY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/commands.cpp)
list(APPEND ASSAY_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/commands_test.cpp)
