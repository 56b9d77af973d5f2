# The energy calibration dialog, the element chooser and the source spectrum
# made from a spectrum: they build on the periodic table and the source
# spectrum documents of the base module's science windows.
if(TARGET velrixscienceui)
  list(APPEND VELRIXEDSUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/src/dlgcommon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/ecallines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/ecaldlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/elementchooser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/createsourcedlg.cpp)
  list(APPEND VELRIXEDSUI_TESTS
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialogs_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_ecaldlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_elementchooser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_createsourcedlg.cpp)
  if(TARGET atomdata_database)
    list(APPEND VELRIXEDSUI_TEST_DEPS atomdata_database)
  endif()
endif()
