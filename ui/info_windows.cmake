target_sources(corvalen_ui PRIVATE
  ovix_unit_splash.cpp ovix_unit_splash.h
  unit_about.cpp unit_about.h
  unit_internet.cpp unit_internet.h
)
