# The application commands: settings sheets, the spectrum database, backup,
# updates, the About box and pasting a spectrum as a new document. Their
# tests run in a program of their own, on the spectrum program's
# application object.
list(APPEND VELRIXEDSUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/appcommands.cpp)
if(VELRIX_BUILD_TESTS)
  velrix_test(velrixedsappcmds_tests LABEL velrixeds
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/app/test_appcommands.cpp
    LIBS velrixedsui)
endif()
