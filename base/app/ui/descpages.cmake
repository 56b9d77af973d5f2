# The property pages of the description records (detector, optics, sample,
# source, test conditions) and the user parameter dialog.
list(APPEND VELRIXPAGES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/descpage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/detectordlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/opticsdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sampledlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sourcedlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/testdlg.cpp)
list(APPEND VELRIXPAGES_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_descpages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_detectordlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_sourcetestdlg.cpp)
