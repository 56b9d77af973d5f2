# Background calibration commands (standard points, alpha and thickness
# polynomial fits) and the penetration depth of a material.
list(APPEND MATERIAL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/calcommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/penetration.cpp)
list(APPEND MATERIAL_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/calcommands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/penetration_test.cpp)
