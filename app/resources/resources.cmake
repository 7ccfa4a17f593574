# Resources compiled into the core. Each call defines
# harnwick::embedded::<symbol> (see cmake/embed.cmake); the generated
# "app/resources/embedded.h" declares them all.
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
# The update configuration. A release build names its endpoint with
# HARNWICK_UPDATE_ENDPOINT, which takes the place of the shipped placeholder.
set(_updates_json "${_res}/updates.json")
if(NOT HARNWICK_UPDATE_ENDPOINT STREQUAL "")
  if(HARNWICK_UPDATE_ENDPOINT MATCHES "[\"\\\\]")
    message(FATAL_ERROR "HARNWICK_UPDATE_ENDPOINT must not hold quotes or backslashes")
  endif()
  if(NOT HARNWICK_UPDATE_ENDPOINT MATCHES "^https://")
    message(WARNING "HARNWICK_UPDATE_ENDPOINT is not an https address: the program will not look for updates")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_updates_json}")
  file(READ "${_updates_json}" _updates_text)
  string(REGEX REPLACE "\"endpoint\": \"[^\"]*\"" "\"endpoint\": \"${HARNWICK_UPDATE_ENDPOINT}\""
         _updates_text "${_updates_text}")
  # Whatever file(READ) made of the line ends, the built-in text keeps CR LF.
  string(REPLACE "\r\n" "\n" _updates_text "${_updates_text}")
  string(REPLACE "\n" "\r\n" _updates_text "${_updates_text}")
  set(_updates_json "${CMAKE_CURRENT_BINARY_DIR}/updates.json")
  file(WRITE "${_updates_json}.new" "${_updates_text}")
  file(COPY_FILE "${_updates_json}.new" "${_updates_json}" ONLY_IF_DIFFERENT)
endif()
harnwick_embed(HARNWICK_EMBEDDED_SOURCES updates_json "${_updates_json}")

set(HARNWICK_RESOURCES_HEADER_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
harnwick_embed_header("${HARNWICK_RESOURCES_HEADER_DIR}/app/resources/embedded.h"
  HARNWICK_EMBEDDED_SOURCES)
