# The fit commands of the graph view and its printing.
list(APPEND VELRIXEDSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/fitcommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/edsprint.cpp)
list(APPEND VELRIXEDSUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_fitcommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_edsprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../spectrum/fit/tests/synthspectrum.cpp)
