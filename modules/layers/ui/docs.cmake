# The documents of a multi-layer calibration: one ".mal" file, and the
# window over the user's stored multi-layer calibrations.
list(APPEND LAYERSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/layerscaldocs.cpp)
list(APPEND LAYERSUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_layerscaldocs.cpp)
# What the multi-layer forms need of the trees, and the pane that places a
# form in a frame.
list(APPEND LAYERSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/layersformhost.cpp)
list(APPEND LAYERSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/layersresources.cpp)
# The window side the module installs: its commands, run results and
# document templates.
list(APPEND LAYERSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/layerswindows.cpp)
