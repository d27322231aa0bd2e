find_package(Qt6 REQUIRED COMPONENTS Test)
corvalen_ui_test(dialogs_tests
  dialog_test_support.cpp dialog_test_support.h
  dialog_layout_test.cpp
  dialog_add_test.cpp
  dialog_edit_test.cpp
  dialog_search_test.cpp
  dialog_sett_test.cpp
  dialog_long_text_test.cpp
)
target_link_libraries(dialogs_tests PRIVATE Qt6::Test)
