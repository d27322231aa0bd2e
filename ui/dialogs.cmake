target_sources(corvalen_ui PRIVATE
  field_check.cpp field_check.h
  ovix_unit_add.cpp ovix_unit_add.h
  ovix_unit_edit.cpp ovix_unit_edit.h
  ovix_unit_search.cpp ovix_unit_search.h
  ovix_uni_sett.cpp ovix_uni_sett.h
)
