# The EDS spectrum document.
list(APPEND VELRIXEDSUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/edsdoc.cpp)
list(APPEND VELRIXEDSUI_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests/test_edsdoc.cpp)
