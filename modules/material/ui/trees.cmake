# The analysis queue tree view, the material tree view, the material frame
# and the clipboard over the system's.
list(APPEND MATERIALUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/basetreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/materialtree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/materialframe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/treeresources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/wxclipboard.cpp)
list(APPEND MATERIALUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_materialtree.cpp)
