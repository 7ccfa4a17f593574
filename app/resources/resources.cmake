# Resources compiled into the core. Each call defines
# harnwick::embedded::<symbol> (see cmake/embed.cmake).
set(_res "${CMAKE_CURRENT_SOURCE_DIR}/resources")
foreach(size 16 24 32 48 64 128 256)
  harnwick_embed(HARNWICK_EMBEDDED_SOURCES icon_${size} "${_res}/icons/icon-${size}.png")
endforeach()
foreach(n 0 1 2 3 4)
  harnwick_embed(HARNWICK_EMBEDDED_SOURCES tray_${n} "${_res}/icons/tray-${n}.png")
endforeach()
harnwick_embed(HARNWICK_EMBEDDED_SOURCES update_pubkey_file "${HARNWICK_UPDATE_PUBKEY_FILE}")
# The built-in catalog of apps, sites and words; read once at start-up.
harnwick_embed(HARNWICK_EMBEDDED_SOURCES categories_json "${_res}/categories.json")
