# Graph layers of the spectrum graph and the per-frame graph properties.
list(APPEND VELRIXEDSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/graphprops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/graphlayers.cpp)
list(APPEND VELRIXEDSUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_graphprops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_graphlayers.cpp)
