# The layer standards response plot beside the multi-layer calibration tree.
list(APPEND LAYERSUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/layerplot.cpp)
list(APPEND LAYERSUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_layerplot.cpp
  ${PROJECT_SOURCE_DIR}/libs/layersolver/tests/stacks.cpp)
# The tests measure their standards on stacks forward-modelled by the
# solver's test helpers, on the ELAM database.
function(layersui_plot_test_setup)
  if(TARGET layersui_tests)
    target_include_directories(layersui_tests PRIVATE ${PROJECT_SOURCE_DIR}/libs/layersolver/tests)
    target_compile_definitions(layersui_tests PRIVATE
      STRATA_ELAM_TEXT="${PROJECT_SOURCE_DIR}/data/elements/ElamDB12.txt")
  endif()
endfunction()
cmake_language(DEFER CALL layersui_plot_test_setup)
