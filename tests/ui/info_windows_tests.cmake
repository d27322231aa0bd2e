# Splash, About and Links windows, the link label and the help command.
find_package(Qt6 REQUIRED COMPONENTS Test)
corvalen_ui_test(info_windows_tests
  info_splash_test.cpp
  info_about_links_test.cpp
  info_help_test.cpp
  info_program_test.cpp
  info_test_support.h)
target_link_libraries(info_windows_tests PRIVATE Qt6::Test)
# The help tests look at the help folder of the built program.
add_dependencies(info_windows_tests Corvalen corvalen_help)
target_compile_definitions(info_windows_tests PRIVATE CORVALEN_PROGRAM_DIR="$<TARGET_FILE_DIR:Corvalen>")

# The installed folder holds the whole program.
add_test(NAME InstalledFolder.HoldsProgramHelpIconsAndDesktopEntry
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} "-DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/installed folder 100%"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/info_install_check.cmake)
