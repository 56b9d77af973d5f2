# The acquisition panel, the pages and sheets of the commands, and the run's
# start from the menu and from other programs.
list(APPEND HARVESTUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/acqview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/spectrometerpage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/templatepage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/runstart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/runsettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/interfacedlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/automationbus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/remotecontrol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/correctiongrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/harvestwindows.cpp)
