# The identification result lists: marked-line search results and
# pattern-search results.
list(APPEND VELRIXEDSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/resultrows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/resultlistview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/searchview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/directsearchview.cpp)
list(APPEND VELRIXEDSUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/../spectrum/fit/tests/synthspectrum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_resultrows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_resultviews.cpp)
