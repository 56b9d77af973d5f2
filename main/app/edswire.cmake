# The Qualitative menu of the EDS document and what the application object
# hands the windows (settings, result-view and fit hand-over contexts).
list(APPEND VELRIXEDSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/qualcommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/edsappcontexts.cpp)
list(APPEND VELRIXEDSUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_qualcommands.cpp)
