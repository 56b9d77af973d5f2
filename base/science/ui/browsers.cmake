# The element, cross-section and overlap browsers.
list(APPEND VELRIXSCIENCEUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/overlaps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/crosssection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/browsercommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/browseoverlapsdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/elementbrowser.cpp)
list(APPEND VELRIXSCIENCEUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_overlaps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_crosssection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_browsers_ui.cpp)
# The tests read the committed ELAM text of the database of the elements.
set_property(SOURCE
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_overlaps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_crosssection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_browsers_ui.cpp
  APPEND PROPERTY COMPILE_DEFINITIONS VELRIX_ELAM_TEXT="${PROJECT_SOURCE_DIR}/data/elements/ElamDB12.txt")
