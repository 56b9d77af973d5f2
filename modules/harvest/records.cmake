# The window-free records of the acquisition module: run records, quick
# drift, calibration blocks, the acquisition template and its store.
list(APPEND HARVEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/acqkeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/acqsettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/calblock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/correctiontables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/devblocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/quickdrift.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/runrecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/runsetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/templatestore.cpp)
list(APPEND HARVEST_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/quickdrift_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/calblock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/correctiontables_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/runrecords_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/runsetup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/acqsettings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/templatestore_test.cpp)
