# The hook through which the module entry's abort reaches the windows.
list(APPEND MATERIAL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/abortall.cpp)
