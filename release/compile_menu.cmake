# Compiles one release menu source with menucomp and copies the program into
# the release. Run as a script:
#   cmake -DMENUCOMP=... -DSOURCE=p_x.pud -DWORK=dir -DNAME=P_X -DOUTPUT=.../P_X.COM -P compile_menu.cmake
# The source is compiled in WORK (menucomp writes NAME.COM beside NAME.PUD),
# with its listing kept there as NAME.lst. A release menu must compile with
# no error and no warning: anything else stops the build with the listing.
file(MAKE_DIRECTORY ${WORK})
get_filename_component(sourceName ${SOURCE} NAME)
configure_file(${SOURCE} ${WORK}/${sourceName} COPYONLY)
file(REMOVE ${WORK}/${NAME}.COM)

execute_process(
  COMMAND ${MENUCOMP} -l ${NAME}
  WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing
  RESULT_VARIABLE status)
file(WRITE ${WORK}/${NAME}.lst "${listing}")

if(NOT status EQUAL 0 OR NOT listing MATCHES "End Compilation:  No Errors\\.  No Warnings\\.")
  message(FATAL_ERROR "${sourceName} must compile with no error and no warning "
                      "(menucomp status ${status}):\n${listing}")
endif()

get_filename_component(outputDir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${outputDir})
file(COPY_FILE ${WORK}/${NAME}.COM ${OUTPUT})
