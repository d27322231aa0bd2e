# The help file: the HTML pages in resources/help compiled into
# help/Corvalen.chm beside the executable, with the pages themselves copied
# there as well for desktops that have no viewer for the compiled file.

find_program(CORVALEN_CHMCMD chmcmd)
if(NOT CORVALEN_CHMCMD)
  message(FATAL_ERROR
    "chmcmd was not found. It compiles the help file help/Corvalen.chm; "
    "install the Debian package fp-utils (tools/deps.sh does).")
endif()

set(CORVALEN_HELP_SOURCE_DIR ${PROJECT_SOURCE_DIR}/resources/help)
set(CORVALEN_HELP_PAGES
  index.html main_window.html sites.html search.html compact_panel.html
  tray.html settings.html data.html transfer.html command_line.html help.css)
set(CORVALEN_HELP_PROJECT Corvalen.hhp contents.hhc)
# Where the Help command looks: the "help" folder beside the executable.
set(CORVALEN_HELP_OUTPUT_DIR ${CMAKE_BINARY_DIR}/app/help)
set(CORVALEN_HELP_STAGE_DIR ${CMAKE_BINARY_DIR}/help-build)

set(help_sources "")
set(help_copies "")
foreach(file IN LISTS CORVALEN_HELP_PAGES CORVALEN_HELP_PROJECT)
  list(APPEND help_sources ${CORVALEN_HELP_SOURCE_DIR}/${file})
endforeach()
foreach(page IN LISTS CORVALEN_HELP_PAGES)
  list(APPEND help_copies ${CORVALEN_HELP_OUTPUT_DIR}/${page})
endforeach()

add_custom_command(
  OUTPUT ${CORVALEN_HELP_OUTPUT_DIR}/Corvalen.chm ${help_copies}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CORVALEN_HELP_STAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVALEN_HELP_STAGE_DIR} ${CORVALEN_HELP_OUTPUT_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${help_sources} ${CORVALEN_HELP_STAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -DCHMCMD=${CORVALEN_CHMCMD} -DSTAGE_DIR=${CORVALEN_HELP_STAGE_DIR}
          -DPROJECT_FILE=Corvalen.hhp -DOUTPUT_FILE=Corvalen.chm
          -P ${CMAKE_CURRENT_LIST_DIR}/help_compile.cmake
  COMMAND ${CMAKE_COMMAND} -E copy ${CORVALEN_HELP_STAGE_DIR}/Corvalen.chm ${CORVALEN_HELP_OUTPUT_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${help_sources} ${CORVALEN_HELP_OUTPUT_DIR}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CORVALEN_HELP_OUTPUT_DIR}/Corvalen.hhp ${CORVALEN_HELP_OUTPUT_DIR}/contents.hhc
  DEPENDS ${help_sources} ${CMAKE_CURRENT_LIST_DIR}/help_compile.cmake
  COMMENT "Compiling the help file help/Corvalen.chm"
  VERBATIM)
add_custom_target(corvalen_help ALL DEPENDS ${CORVALEN_HELP_OUTPUT_DIR}/Corvalen.chm ${help_copies})
