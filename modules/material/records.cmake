# Materials and their records, the material text, the clipboard formats and
# the module entry.
list(APPEND MATERIAL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/constituents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/materials.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/materialtext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/module.cpp)
list(APPEND MATERIAL_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/constituents_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/materials_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/materialtext_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/module_test.cpp)
