# The fitted peaks and overlap views of an EDS document.
list(APPEND VELRIXEDSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/resultviews.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fittedpkview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/overlapview.cpp)
list(APPEND VELRIXEDSUI_TESTS
  ${PROJECT_SOURCE_DIR}/main/spectrum/fit/tests/synthspectrum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_fittedpkview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_overlapview.cpp)
