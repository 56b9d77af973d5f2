# The driver dialogs and the instrument lists.
list(APPEND DEVICESUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/driverimages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/selectdriverdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/assigndriversdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/instrlists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/instrsettings.cpp)
list(APPEND DEVICESUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_driverdlgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_instrsettings.cpp)
