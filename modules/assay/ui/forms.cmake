# The calibration and result forms beside the quantification trees: the
# result forms and the panes the frames place, the analyte form, the marked
# lines with their dialogs, the acquisition template with its quick-drift
# corrections, and the assign-calibration dialog.
list(APPEND ASSAYUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/resultforms.cpp)
list(APPEND ASSAYUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_resultforms.cpp)
list(APPEND ASSAYUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/analyteform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/markedlines.cpp)
list(APPEND ASSAYUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_analyteform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_markedlines.cpp)
list(APPEND ASSAYUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/assigncal.cpp)
list(APPEND ASSAYUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_assigncal.cpp)
list(APPEND ASSAYUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/quickdrift.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/templateview.cpp)
list(APPEND ASSAYUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_templateview.cpp)
# The template form opens the acquisition module's device pages.
if(TARGET harvestui)
  list(APPEND W_LIBS harvestui)
endif()
