# The multi-layer result window: the ".mlq" document, its result tree (on
# the multi-layer calibration tree of trees.cmake) and frame, and the result
# forms.
list(APPEND LAYERSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/qntlayersdoc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/layerresults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/qntlayerstree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/qntlayersframe.cpp)
list(APPEND LAYERSUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_qntlayersdoc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_qntlayersforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_qntlayerstree.cpp)
