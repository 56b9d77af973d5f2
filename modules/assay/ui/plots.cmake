# The FP analyte calibration view (on the response plot it shares with the
# multi-layer module) and the calibration spectrum views beside the
# calibration and result trees.
list(APPEND ASSAYUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/responseplot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fpanalyteview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/calspectrumview.cpp)
list(APPEND ASSAYUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/fpanalyte_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/calspectrum_test.cpp
  ${PROJECT_SOURCE_DIR}/main/spectrum/fit/tests/synthspectrum.cpp)
# The tests' standards are measured on the program's database of the elements.
if(TARGET atomdataimport)
  list(APPEND ASSAYUI_TEST_DEPS atomdata_database)
endif()
