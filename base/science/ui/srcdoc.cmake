# The source spectrum document, its graph and table views and the line
# source generator.
list(APPEND VELRIXSCIENCEUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/sourceresources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sourcetable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sourcedoc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sourceviews.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/genlinesource.cpp)
list(APPEND VELRIXSCIENCEUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_sourcetable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_sourcedoc.cpp)
