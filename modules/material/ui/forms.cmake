# The material and calibration forms beside the material tree, and the
# material printout.
list(APPEND MATERIALUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/formstrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/materialforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/calforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/matlprintout.cpp)
# The reduction and acquisition-template forms of a calibration, on the
# description pages of the base module.
list(APPEND MATERIALUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/reductionforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/templateforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analyteviews.cpp)
list(APPEND MATERIALUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/caltreetest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_calviews.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_analyteviews.cpp)
list(APPEND MATERIALUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_materialforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_calforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_matlprintout.cpp)
