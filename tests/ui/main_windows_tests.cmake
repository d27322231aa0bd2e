find_package(Qt6 REQUIRED COMPONENTS Test)
# The main window, its tray icon and the compact panel.
corvalen_ui_test(main_windows_tests
  main_window_test.cpp
  main_exit_tray_test.cpp
  compact_panel_test.cpp
  main_site_rows_test.cpp
  main_tray_dialogs_test.cpp
  accessible_names_test.cpp
  main_files_test.cpp
  main_windows_test_support.h
)
target_link_libraries(main_windows_tests PRIVATE Qt6::Test)
