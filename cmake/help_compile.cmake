# Runs chmcmd on a help project in STAGE_DIR (it writes the compiled file into
# its working folder) and fails the build when it reports an error, since
# chmcmd itself exits with success even then.
file(REMOVE ${STAGE_DIR}/${OUTPUT_FILE})
execute_process(
  COMMAND ${CHMCMD} ${PROJECT_FILE}
  WORKING_DIRECTORY ${STAGE_DIR}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR output MATCHES "Error" OR NOT EXISTS ${STAGE_DIR}/${OUTPUT_FILE})
  message(FATAL_ERROR "chmcmd could not compile ${PROJECT_FILE}:\n${output}")
endif()
