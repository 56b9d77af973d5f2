# Calibrations: calibrated analytes, standards and materials with their
# reduction, the quantified sample record, and the bridge to the FP physics
# library.
list(APPEND MATERIAL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/calibration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fpbridge.cpp)
list(APPEND MATERIAL_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/calibration_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/fpbridge_test.cpp)
