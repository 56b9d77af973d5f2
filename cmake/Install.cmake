# Installing the program: the program folder as the program expects it
# (the program, its libraries and run-time modules, drivers/ with the driver
# plug-ins, the element database files and help/) in lib/velrix under the
# prefix, a launcher in bin, the desktop entry, the icon and the MIME types
# of the suite's files. `cmake --install <build>` installs a built tree;
# `cpack -G DEB` (in the build folder) makes a Debian package of the same.
# Test programs, benchmarks, simulators and fake modules are not installed.

set(VELRIX_INSTALL_PROGRAM_DIR "lib/velrix" CACHE STRING "The program folder, below the install prefix")
set(dest "${VELRIX_INSTALL_PROGRAM_DIR}")

# The libraries and modules that ship with the program (velrix_library),
# each into the program folder, a driver plug-in into its drivers/.
get_property(velrix_parts GLOBAL PROPERTY VELRIX_PROGRAM_PARTS)
foreach(part IN LISTS velrix_parts)
  get_target_property(type ${part} TYPE)
  if(NOT type MATCHES "^(SHARED|MODULE)_LIBRARY$")
    continue()
  endif()
  get_target_property(out ${part} LIBRARY_OUTPUT_DIRECTORY)
  if(out STREQUAL VELRIX_DRIVER_DIR)
    install(TARGETS ${part} LIBRARY DESTINATION "${dest}/drivers" COMPONENT program)
  else()
    install(TARGETS ${part} LIBRARY DESTINATION "${dest}" COMPONENT program)
  endif()
endforeach()
if(TARGET velrixeds)
  install(TARGETS velrixeds RUNTIME DESTINATION "${dest}" COMPONENT program)
  # The launcher: the program reads its folder from its own path, which a
  # symbolic link leaves as it is.
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging")
  file(CREATE_LINK "../${dest}/velrixeds" "${CMAKE_BINARY_DIR}/packaging/velrixeds" SYMBOLIC)
  install(FILES "${CMAKE_BINARY_DIR}/packaging/velrixeds" DESTINATION bin COMPONENT program)
endif()

# The data files beside the program and its help pages, as the build made
# them in the program folder.
if(TARGET atomdata_database)
  install(FILES "${VELRIX_PROGRAM_DIR}/atomdatav6.edb" "${VELRIX_PROGRAM_DIR}/atomdatav6.elam"
                "${VELRIX_PROGRAM_DIR}/AugerEADL97.txt" "${VELRIX_PROGRAM_DIR}/PhotoSharesRTAB.txt"
          DESTINATION "${dest}" COMPONENT program)
endif()
if(TARGET velrixeds_help)
  install(DIRECTORY "${VELRIX_PROGRAM_DIR}/help" DESTINATION "${dest}" COMPONENT program)
endif()
# The driver folder exists even without a plug-in: the program lists it.
install(DIRECTORY DESTINATION "${dest}/drivers" COMPONENT program)

# The desktop: the menu entry, the icon and the suite's file types, so that
# a file manager opens them with the program.
set(packaging "${PROJECT_SOURCE_DIR}/packaging")
install(FILES "${packaging}/velrixeds.desktop" DESTINATION share/applications COMPONENT program)
install(FILES "${packaging}/velrixeds.svg" DESTINATION share/icons/hicolor/scalable/apps COMPONENT program)
install(FILES "${packaging}/velrixeds-mime.xml" DESTINATION share/mime/packages RENAME velrixeds.xml
        COMPONENT program)

# A plain install (`cmake --install`) brings the desktop's MIME database and
# its list of the programs for each file type up to date under the prefix,
# as the package's triggers do, so that a file manager knows the files at
# once. Not into a staging folder (DESTDIR, or the one cpack packs): the
# caches there would be another package's files.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "" AND NOT CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
    foreach(step IN ITEMS "update-mime-database|share/mime" "update-desktop-database|share/applications")
      string(REPLACE "|" ";" step "${step}")
      list(GET step 0 tool)
      list(GET step 1 folder)
      find_program(velrix_${tool} ${tool})
      if(velrix_${tool})
        message(STATUS "Updating: ${CMAKE_INSTALL_PREFIX}/${folder}")
        execute_process(COMMAND "${velrix_${tool}}" "${CMAKE_INSTALL_PREFIX}/${folder}" RESULT_VARIABLE failed)
        if(failed)
          message(WARNING "${tool} ${CMAKE_INSTALL_PREFIX}/${folder} failed: the file types may not be known yet")
        endif()
      else()
        message(WARNING "${tool} is not installed: run it on ${CMAKE_INSTALL_PREFIX}/${folder} after installing it")
      endif()
    endforeach()
  endif()
]] COMPONENT program)

# The way back: `sudo cmake -P <build>/velrix_uninstall.cmake` removes what
# the install listed in the build folder's install_manifest.txt.
configure_file("${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake" "${CMAKE_BINARY_DIR}/velrix_uninstall.cmake" COPYONLY)

# The Debian package. Its dependencies on Debian's libraries are read from
# the installed files (dpkg-shlibdeps); the program's own libraries are
# found beside them through their $ORIGIN run paths. The desktop's menu and
# MIME caches are brought up to date by the triggers of desktop-file-utils
# and shared-mime-info.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velrix-eds)
set(CPACK_PACKAGE_VENDOR "the Velrix EDS developers")
set(CPACK_PACKAGE_CONTACT "the Velrix EDS developers <velrix-eds@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "X-ray fluorescence analysis with energy-dispersive spectrometers")
set(CPACK_PACKAGE_DESCRIPTION
    "Acquires spectra from instruments, processes them (energy calibration, background, peak search and fit, element identification), builds calibrations from measured standards and computes the composition and layer thicknesses of samples.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "usr/${dest}")
# A font for the pages and printouts; the MIME and menu tools for the file
# types.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, shared-mime-info, desktop-file-utils, xdg-utils")
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL program)
include(CPack)
