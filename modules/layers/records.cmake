list(APPEND LAYERS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/layerrecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/qntlayercal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/layerstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/layercheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/qntlayersample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/layerfp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/layerbackup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/module.cpp)
list(APPEND LAYERS_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/layerrecords_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/qntlayercal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/layerstore_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/layercheck_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/qntlayersample_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/layerfp_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/layerbackup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/module_test.cpp
  ${CMAKE_SOURCE_DIR}/libs/layersolver/tests/stacks.cpp)
