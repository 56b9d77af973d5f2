# The application commands (paste, Tools, graph grid, Close All), the tube
# generator's dialog and the display settings in the graph control's records.
list(APPEND VELRIXSCIENCEUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/graphprops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gentubedlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/appcommands.cpp)

# The commands act on the application object: their tests run in a program
# of their own whose application is a small VelrixApp host.
velrix_test(velrixappcmds_tests LABEL velrix
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/test_appcommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_graphprops.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_gentubedlg.cpp
  LIBS velrixscienceui)
if(TARGET velrixappcmds_tests)
  target_compile_definitions(velrixappcmds_tests PRIVATE
    VELRIX_ELAM_TEXT="${PROJECT_SOURCE_DIR}/data/elements/ElamDB12.txt")
endif()
