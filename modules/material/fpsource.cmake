# The FP bridge's source: generated tube and line source spectra through
# InitSource into the engine.
list(APPEND MATERIAL_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/fpsource_test.cpp)
