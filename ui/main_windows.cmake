# The main window with its site list and tray icon, and the compact panel.
target_sources(corvalen_ui PRIVATE
  ovix_unit_main.cpp ovix_unit_main.h
  ovix_uni_small.cpp ovix_uni_small.h
  site_rows.cpp site_rows.h
  site_list_model.cpp site_list_model.h
  compact_site_model.cpp compact_site_model.h
)
qt_add_resources(corvalen_ui "main_window_pictures" PREFIX "/" BASE ${PROJECT_SOURCE_DIR}/resources FILES
  ${PROJECT_SOURCE_DIR}/resources/icons/corvalen.svg
  ${PROJECT_SOURCE_DIR}/resources/main/images_0.svg
  ${PROJECT_SOURCE_DIR}/resources/main/images_1.svg
  ${PROJECT_SOURCE_DIR}/resources/main/images_2.svg
  ${PROJECT_SOURCE_DIR}/resources/main/images_3.svg
  ${PROJECT_SOURCE_DIR}/resources/main/images_4.svg
  ${PROJECT_SOURCE_DIR}/resources/main/images_5.svg
  ${PROJECT_SOURCE_DIR}/resources/main/images_6.svg
  ${PROJECT_SOURCE_DIR}/resources/main/images_7.svg
  ${PROJECT_SOURCE_DIR}/resources/main/images_8.svg
  ${PROJECT_SOURCE_DIR}/resources/main/images_9.svg
  ${PROJECT_SOURCE_DIR}/resources/main/exit.svg
  ${PROJECT_SOURCE_DIR}/resources/main/edit_site.svg
  ${PROJECT_SOURCE_DIR}/resources/main/delete_site.svg
  ${PROJECT_SOURCE_DIR}/resources/main/show_all.svg
  ${PROJECT_SOURCE_DIR}/resources/main/show_results.svg
  ${PROJECT_SOURCE_DIR}/resources/main/copy_data.svg
  ${PROJECT_SOURCE_DIR}/resources/main/goto_site.svg
  ${PROJECT_SOURCE_DIR}/resources/small/monitor.svg
  ${PROJECT_SOURCE_DIR}/resources/small/clipboard.svg
  ${PROJECT_SOURCE_DIR}/resources/small/door.svg
)
