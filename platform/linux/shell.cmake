# The desktop application shell on Linux: GTK 3 windows with WebKitGTK 4.1
# pages, the page bridge, the tray (StatusNotifierItem with an XEmbed
# fallback), single instance, XDG autostart, the opener and the X11 global
# shortcut. Included from platform/linux/CMakeLists.txt.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HARNWICK_GTK REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 gio-unix-2.0 x11 dbusmenu-gtk3-0.4 dbusmenu-glib-0.4)

# HARNWICK_SHELL_PAGE_SCRIPTS (page_scripts.cmake, included at the top level)
# lists the scripts embedded here.
set(HARNWICK_SHELL_EMBEDDED)
harnwick_embed(HARNWICK_SHELL_EMBEDDED page_script_opener
  "${CMAKE_CURRENT_LIST_DIR}/page_scripts/opener.js")
harnwick_embed(HARNWICK_SHELL_EMBEDDED page_script_drag
  "${CMAKE_CURRENT_LIST_DIR}/page_scripts/drag.js")
harnwick_embed(HARNWICK_SHELL_EMBEDDED page_script_ipc
  "${CMAKE_CURRENT_LIST_DIR}/page_scripts/ipc.js")
harnwick_embed(HARNWICK_SHELL_EMBEDDED page_style_still
  "${CMAKE_CURRENT_LIST_DIR}/page_styles/still.css")

add_library(harnwick_gtk_shell STATIC
  "${CMAKE_CURRENT_LIST_DIR}/gtk_builder.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/gtk_shell.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/gtk_tray.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/gtk_window.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/main_queue.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/page_bridge.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/page_context.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/page_scheme.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/png_image.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/sni_tray.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/tray_menu.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/window_icon.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/x11_hotkeys.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/xdg_autostart.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/xembed_tray.cpp"
  ${HARNWICK_SHELL_EMBEDDED})
target_include_directories(harnwick_gtk_shell PUBLIC "${CMAKE_CURRENT_LIST_DIR}/../..")
# The platform library gives the shell its random source.
target_link_libraries(harnwick_gtk_shell PUBLIC harnwick_core harnwick_linux_platform PkgConfig::HARNWICK_GTK)
harnwick_warnings(harnwick_gtk_shell)
# GtkStatusIcon and the menu placement it needs are deprecated in GTK 3 but
# are the XEmbed tray's only interface.
set_source_files_properties(
  "${CMAKE_CURRENT_LIST_DIR}/xembed_tray.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/tray_menu.cpp"
  PROPERTIES COMPILE_OPTIONS "-Wno-deprecated-declarations")
