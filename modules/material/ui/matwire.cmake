# The forms as panes of the material frame, the penetration-depth dialog,
# and the tests of the material windows working together.
list(APPEND MATERIALUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/formpanes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/penetrationdlg.cpp)
list(APPEND MATERIALUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_matwire.cpp)
