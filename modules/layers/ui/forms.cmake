# The form views of a multi-layer calibration window: the calibration's
# name, a layer, a multi-layer standard, the marked standard lines, a
# standard's layer and a standard's spectrum.
list(APPEND LAYERSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/layerforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/layerstdforms.cpp)
list(APPEND LAYERSUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_layerforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_layerstdforms.cpp)
