# The multi-layer calibration tree view (layers, multi-layer standards and
# the templates the layers share around the calibration tree), its analysis
# queue and report, the frame of the multi-layer calibration documents and
# their document templates.
list(APPEND LAYERSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/layerscaltree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/layerscaltree_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/layersframes.cpp)
list(APPEND LAYERSUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_layerscaltree.cpp)
