list(APPEND ASSAY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/calrecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/materialcal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/calarchive.cpp)
list(APPEND ASSAY_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/calrecords_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/materialcal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/calarchive_test.cpp)
list(APPEND ASSAY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/assaystrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/storenames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/calstore.cpp)
list(APPEND ASSAY_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/calstore_test.cpp)
list(APPEND ASSAY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/qntsample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/resultexport.cpp)
list(APPEND ASSAY_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/qntsample_test.cpp)
