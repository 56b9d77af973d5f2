# A user's whole path through the multi-layer windows, on spectra made from
# the suite's physics (the module's end-to-end stacks and the
# quantification module's synthetic spectra).
list(APPEND LAYERSUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_layerswalk.cpp
  ${PROJECT_SOURCE_DIR}/main/spectrum/fit/tests/synthspectrum.cpp)
# The forms' element lines come from the program's database of the elements.
if(TARGET atomdataimport)
  list(APPEND LAYERSUI_TEST_DEPS atomdata_database)
endif()
