# Reductions: the base, the fundamental-parameters model, the alpha models
# and the thickness polynomial.
list(APPEND MATERIAL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/reduction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fpreduction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/alphareduction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tpolyreduction.cpp)
list(APPEND MATERIAL_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/reduction_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/fpreduction_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/alphareduction_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/tpolyreduction_test.cpp)
