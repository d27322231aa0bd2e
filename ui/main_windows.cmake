target_sources(corvalen_ui PRIVATE
  ovix_unit_main.cpp ovix_unit_main.h
  ovix_uni_small.cpp ovix_uni_small.h
)
