# The settings pages of the built-in NI-DAQ, NI-DAQmx and Handel back ends; their
# tests load the simulator libraries.
list(APPEND DEVICESUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/builtinpages.cpp)
list(APPEND DEVICESUI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_builtinpages.cpp)
list(APPEND DEVICESUI_TEST_DEPS nidaqmxsim nidaqsim handelsim)
