list(APPEND ASSAY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/module.cpp)
list(APPEND ASSAY_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/module_test.cpp)
