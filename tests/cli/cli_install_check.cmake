# Installs the build into a fresh folder and runs the installed command line
# there without --folder: it works on the data files of the folder it stands
# in, beside the program.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -P cli_install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed:\n${output}")
endif()
set(cli ${PREFIX}/corvalen-cli)
if(NOT EXISTS ${cli})
  message(FATAL_ERROR "corvalen-cli is not installed in ${PREFIX}")
endif()

file(WRITE ${PREFIX}/password.txt "from the installed folder\n")
execute_process(COMMAND ${cli} add --name Shop --user bob INPUT_FILE ${PREFIX}/password.txt
  RESULT_VARIABLE added OUTPUT_VARIABLE added_output ERROR_VARIABLE added_output)
execute_process(COMMAND ${cli} list
  RESULT_VARIABLE listed OUTPUT_VARIABLE listed_output ERROR_VARIABLE listed_output)
set(problems "")
if(NOT added EQUAL 0 OR NOT added_output STREQUAL "Added site 0.\n")
  list(APPEND problems "add in the installed folder gave ${added}: ${added_output}")
endif()
if(NOT listed EQUAL 0 OR NOT listed_output STREQUAL "0\tShop\t\tbob\n")
  list(APPEND problems "list in the installed folder gave ${listed}: ${listed_output}")
endif()
if(NOT EXISTS ${PREFIX}/passwords.cvl OR NOT EXISTS ${PREFIX}/encoded.cvl)
  list(APPEND problems "the data files are not beside the installed command line")
endif()
file(REMOVE_RECURSE ${PREFIX})
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${text}")
endif()
