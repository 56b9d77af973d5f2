# The run side of the acquisition module: the run controller and its event
# plan, the servicing of each event with the hand-over of results, and the
# module's entry with its hooks.
list(APPEND HARVEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/runcontrol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/runstatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/runrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/interfacerun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/automation.cpp)
list(APPEND HARVEST_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/runplan_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/runservice_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/module_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/runrequest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/interfacerun_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/automation_test.cpp)

# The runs on the simulated spectrometer need the simulator, the plug-in
# and the VISA library, which are set up after this folder: they join the
# test program once every folder has been read, when all three exist.
function(harvest_add_simulated_runs)
  if(TARGET harvest_tests AND TARGET korvansim AND TARGET korvan AND TARGET visa32)
    target_sources(harvest_tests PRIVATE ${CMAKE_SOURCE_DIR}/modules/harvest/tests/simrun_test.cpp)
    target_link_libraries(harvest_tests PRIVATE korvansim)
    add_dependencies(harvest_tests korvan visa32)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL harvest_add_simulated_runs)
