# The main window, its tray icon and the compact panel.
corvalen_ui_test(main_windows_tests
  main_window_test.cpp
  main_exit_tray_test.cpp
  compact_panel_test.cpp
  main_site_rows_test.cpp
  main_files_test.cpp
  main_windows_test_support.h
)
