# The Tool Settings pages of the marked peaks, the profile fit and the overlaps.
list(APPEND VELRIXEDSUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/settingspages.cpp)
list(APPEND VELRIXEDSUI_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests/test_settingspages.cpp)
# The Search settings page.
list(APPEND VELRIXEDSUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/searchpage.cpp)
list(APPEND VELRIXEDSUI_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests/test_searchpage.cpp)
