# Window benchmarks: start-up, fills, sorts and peak memory at 100,000 sites.
if(CORVALEN_GUI)
  add_executable(ui_bench ui_bench.cpp ui_bench_data.cpp ui_bench_data.h)
  target_link_libraries(ui_bench PRIVATE corvalen_ui benchmark::benchmark)
  # No forms here: the ui_ prefix of these files is not a form header.
  set_target_properties(ui_bench PROPERTIES AUTOUIC OFF)
endif()

# One site with a name or password of 1, 5 or 50 MB: start, Add, Edit and Save.
if(CORVALEN_GUI)
  add_executable(long_field_bench long_field_bench.cpp ui_bench_data.cpp ui_bench_data.h)
  target_link_libraries(long_field_bench PRIVATE corvalen_ui benchmark::benchmark)
  set_target_properties(long_field_bench PROPERTIES AUTOUIC OFF)
endif()
