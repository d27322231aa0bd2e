# The installed program is one self-contained folder, because its data files
# live beside the executable:
#   Corvalen, help/, corvalen.svg, icons/<N>x<N>/corvalen.png,
#   corvalen.desktop, install-desktop-entry.sh
# "cmake --install <build> --prefix <folder>" lays it out; CPack packs the same
# folder into a .tar.gz.

set(CORVALEN_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/icons/corvalen.svg)
set(CORVALEN_ICON_SIZES 16 32 48 64 128 256)
set(CORVALEN_ICON_DIR ${CMAKE_BINARY_DIR}/icons)

# A small helper renders the program's SVG icon into the PNG sizes desktops ask for.
add_executable(corvalen_svg_to_png ${CMAKE_CURRENT_LIST_DIR}/svg_to_png.cpp)
target_link_libraries(corvalen_svg_to_png PRIVATE Qt6::Gui Qt6::Svg)

set(icon_pngs "")
foreach(size IN LISTS CORVALEN_ICON_SIZES)
  list(APPEND icon_pngs ${CORVALEN_ICON_DIR}/${size}x${size}/corvalen.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_pngs}
  COMMAND corvalen_svg_to_png ${CORVALEN_ICON_SVG} ${CORVALEN_ICON_DIR} corvalen ${CORVALEN_ICON_SIZES}
  DEPENDS corvalen_svg_to_png ${CORVALEN_ICON_SVG}
  COMMENT "Rendering the program icon at ${CORVALEN_ICON_SIZES} pixels"
  VERBATIM)
add_custom_target(corvalen_icons ALL DEPENDS ${icon_pngs})

install(TARGETS Corvalen RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_BINARY_DIR}/app/help DESTINATION .)
install(FILES ${CORVALEN_ICON_SVG} DESTINATION .)
install(DIRECTORY ${CORVALEN_ICON_DIR} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/corvalen.desktop DESTINATION .)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/resources/desktop/install-desktop-entry.sh DESTINATION .)
# The folder keeps the data files, passwords among them: it is private.
install(CODE [[file(CHMOD "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)]])

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME Corvalen)
set(CPACK_PACKAGE_VENDOR Tamberly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps a list of web sites with your account details")
# The archive unpacks into one folder, the program's folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_FILE_NAME Corvalen-${PROJECT_VERSION}-Linux)
include(CPack)
