list(APPEND ASSAY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/calverify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/caltext.cpp)
list(APPEND ASSAY_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/calverify_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/caltext_test.cpp
  ${CMAKE_SOURCE_DIR}/main/spectrum/fit/tests/synthspectrum.cpp)
