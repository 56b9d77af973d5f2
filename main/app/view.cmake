# The spectrum graph view, its mouse marking and the EDS child frame.
list(APPEND VELRIXEDSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/edsview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/edsmarking.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/edschildframe.cpp)
list(APPEND VELRIXEDSUI_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests/test_edsview.cpp)
