# TovixSplash, TovixAbout, TovixNet and what they share.
target_sources(corvalen_ui PRIVATE
  ovix_unit_splash.cpp ovix_unit_splash.h
  unit_about.cpp unit_about.h
  unit_internet.cpp unit_internet.h
  program_info.h
  info_pictures.cpp info_pictures.h
  label_fit.cpp label_fit.h
)
qt_add_resources(corvalen_ui "corvalen_info_pictures" PREFIX "/" BASE ${PROJECT_SOURCE_DIR}/resources
  FILES
    ${PROJECT_SOURCE_DIR}/resources/info/splash.svg
    ${PROJECT_SOURCE_DIR}/resources/info/about.svg
)
