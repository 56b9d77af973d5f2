# The periodic table control and dialogs, and the element lines page.
list(APPEND VELRIXSCIENCEUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/periodictable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/elementlines.cpp)
list(APPEND VELRIXSCIENCEUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_periodictable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_elementlines.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/test_periodictable.cpp
  PROPERTIES COMPILE_DEFINITIONS "VELRIX_ELAM_TEXT=\"${PROJECT_SOURCE_DIR}/data/elements/ElamDB12.txt\"")
