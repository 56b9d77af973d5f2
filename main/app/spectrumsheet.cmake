# The spectrum's property sheet (the description pages of the base module and
# the spectrum page) and the Import Settings sheet.
if(TARGET velrixpages)
  list(APPEND VELRIXEDSUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/spectrumsheet.cpp)
  list(APPEND VELRIXEDSUI_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests/test_spectrumsheet.cpp)
endif()
