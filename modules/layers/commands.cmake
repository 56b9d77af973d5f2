list(APPEND LAYERS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/commands.cpp)
list(APPEND LAYERS_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/commands_test.cpp
  ${CMAKE_SOURCE_DIR}/main/spectrum/fit/tests/synthspectrum.cpp)
list(APPEND LAYERS_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/e2e_test.cpp)
