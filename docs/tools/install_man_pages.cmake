# Installs the manual pages with the paths of the prefix they are installed
# into, compressed as Debian keeps manual pages (gzip -9n: no name or time
# in the header, so two builds give the same bytes). Run at install time
# (install(CODE) in docs/CMakeLists.txt), when CMAKE_INSTALL_PREFIX is the
# real prefix: the one of cmake --install --prefix P, or /usr when cpack
# builds the package. The pages written at configure time into build/man/
# name the prefix the build was configured for.
#
# In: PAGES (the page sources, docs/man/*.1), WORK (a directory of the
# build), DATADIR, MANDIR (CMAKE_INSTALL_DATADIR and CMAKE_INSTALL_MANDIR),
# GZIP (the gzip program).
foreach(directory DATADIR MANDIR)
  if(IS_ABSOLUTE "${${directory}}")
    set(full${directory} "${${directory}}")
  else()
    set(full${directory} "${CMAKE_INSTALL_PREFIX}/${${directory}}")
  endif()
endforeach()
set(KESTRIX_DATADIR "${fullDATADIR}/kestrix")
set(KESTRIX_DOCDIR "${fullDATADIR}/doc/kestrix")
# A work directory of each destination's own: installs into two prefixes
# may run at the same time (the tests do).
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(WORK "${WORK}/${destination}")
file(MAKE_DIRECTORY "${WORK}")
foreach(page ${PAGES})
  get_filename_component(name "${page}" NAME)
  configure_file("${page}" "${WORK}/${name}" @ONLY)
  execute_process(COMMAND "${GZIP}" -9nc "${WORK}/${name}" OUTPUT_FILE "${WORK}/${name}.gz"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${WORK}/${name}")
  endif()
  file(INSTALL "${WORK}/${name}.gz" DESTINATION "${fullMANDIR}/man1" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
