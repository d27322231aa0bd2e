# Window benchmarks: start-up, fills, sorts and peak memory at 100,000 sites.
if(CORVALEN_GUI)
  add_executable(ui_bench ui_bench.cpp ui_bench_data.cpp ui_bench_data.h)
  target_link_libraries(ui_bench PRIVATE corvalen_ui benchmark::benchmark)
  # No forms here: the ui_ prefix of these files is not a form header.
  set_target_properties(ui_bench PROPERTIES AUTOUIC OFF)
endif()
