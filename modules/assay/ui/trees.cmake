# The calibration and result documents with their frames, the calibration
# and result tree views, the form each tree item shows, and the window side
# of the module (InstallAssayWindows).
list(APPEND ASSAYUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/assayresources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/caldocs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/calframes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/caltree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/qnttree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/formfactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/assaywindows.cpp)
list(APPEND ASSAYUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_caltree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_qnttree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_assaywindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_assaywalk.cpp)
