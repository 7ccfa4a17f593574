# The layers as the build holds them: the core's rooms (app/layers.cmake) and
# the platform's libraries (platform/layers.cmake), read once here for the
# whole build, the Windows one too. For each room:
#   HARNWICK_ROOM_SEES_<room>    itself and every room beneath it
#   HARNWICK_ROOM_BELOW_<room>   the rooms right below it
# and for each platform library (by its folder under platform/):
#   HARNWICK_LAYER_ROOMS_<folder>      the rooms it sees, all the way down
#   HARNWICK_LAYER_PLATFORMS_<folder>  itself and the platform libraries beneath it
#   HARNWICK_LAYER_BELOW_<folder>      the rooms and platform libraries right below it
# harnwick_include_tree() makes an include tree of just some rooms and
# platform folders, and harnwick_platform_layer() gives a platform library
# its tree and its links.
include("${PROJECT_SOURCE_DIR}/app/layers.cmake")
include("${PROJECT_SOURCE_DIR}/platform/layers.cmake")

foreach(entry ${HARNWICK_ROOMS})
  string(REGEX MATCH "^([a-z]+):([a-z,]*)$" _matched "${entry}")
  if(NOT _matched)
    message(FATAL_ERROR "app/layers.cmake: '${entry}' is not 'room:rooms below'")
  endif()
  set(_room "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" _below "${CMAKE_MATCH_2}")
  set(_seen ${_room})
  foreach(_lower ${_below})
    if(NOT DEFINED HARNWICK_ROOM_SEES_${_lower})
      message(FATAL_ERROR "app/layers.cmake: ${_room} stands on ${_lower}, which is not listed before it")
    endif()
    list(APPEND _seen ${HARNWICK_ROOM_SEES_${_lower}})
  endforeach()
  list(REMOVE_DUPLICATES _seen)
  set(HARNWICK_ROOM_SEES_${_room} ${_seen})
  set(HARNWICK_ROOM_BELOW_${_room} ${_below})
endforeach()

foreach(entry ${HARNWICK_PLATFORM_LAYERS})
  string(REGEX MATCH "^([a-z0-9_/]+):([a-z0-9_/,]*)$" _matched "${entry}")
  if(NOT _matched)
    message(FATAL_ERROR "platform/layers.cmake: '${entry}' is not 'folder:what it stands on'")
  endif()
  set(_layer "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" _below "${CMAKE_MATCH_2}")
  set(_rooms)
  set(_platforms ${_layer})
  foreach(_lower ${_below})
    if(DEFINED HARNWICK_ROOM_SEES_${_lower})
      list(APPEND _rooms ${HARNWICK_ROOM_SEES_${_lower}})
    elseif(DEFINED HARNWICK_LAYER_PLATFORMS_${_lower})
      list(APPEND _rooms ${HARNWICK_LAYER_ROOMS_${_lower}})
      list(APPEND _platforms ${HARNWICK_LAYER_PLATFORMS_${_lower}})
    else()
      message(FATAL_ERROR "platform/layers.cmake: ${_layer} stands on ${_lower}, "
                          "which is neither a room nor a platform library listed before it")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _rooms)
  list(REMOVE_DUPLICATES _platforms)
  set(HARNWICK_LAYER_ROOMS_${_layer} ${_rooms})
  set(HARNWICK_LAYER_PLATFORMS_${_layer} ${_platforms})
  set(HARNWICK_LAYER_BELOW_${_layer} ${_below})
endforeach()

# The seams: the files at the top of app/.
file(GLOB HARNWICK_SEAM_FILES CONFIGURE_DEPENDS LIST_DIRECTORIES false
  RELATIVE "${PROJECT_SOURCE_DIR}/app" "${PROJECT_SOURCE_DIR}/app/*")
list(FILTER HARNWICK_SEAM_FILES EXCLUDE REGEX "^CMakeLists\\.txt$|\\.cmake$")

# harnwick_include_tree(<tree> ROOMS <rooms> [PLATFORM <folders>]): makes
# <tree>/app/... with links to those rooms' folders of app/ (for the seams, to
# each file at the top of app/) and <tree>/platform/<folder> links to those
# platform folders, and nothing else. A library whose only include path is
# its tree finds "app/engine/app_state.h" when it may include the engine and
# misses it when it may not.
function(harnwick_include_tree tree)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ROOMS;PLATFORM")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}/app")
  foreach(room ${arg_ROOMS})
    if(room STREQUAL "seams")
      foreach(seam ${HARNWICK_SEAM_FILES})
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/app/${seam}" "${tree}/app/${seam}" SYMBOLIC)
      endforeach()
    else()
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/app/${room}" "${tree}/app/${room}" SYMBOLIC)
    endif()
  endforeach()
  # A platform library's folder is its entries less its tests, the core's
  # files and the folders of other platform libraries (platform/linux holds
  # the program beside the desktop and shell libraries).
  foreach(folder ${arg_PLATFORM})
    file(MAKE_DIRECTORY "${tree}/platform/${folder}")
    file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true
      RELATIVE "${PROJECT_SOURCE_DIR}/platform/${folder}" "${PROJECT_SOURCE_DIR}/platform/${folder}/*")
    foreach(entry ${entries})
      if(entry STREQUAL "tests" OR entry STREQUAL "core"
         OR DEFINED HARNWICK_LAYER_PLATFORMS_${folder}/${entry})
        continue()
      endif()
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/platform/${folder}/${entry}"
        "${tree}/platform/${folder}/${entry}" SYMBOLIC)
    endforeach()
  endforeach()
endfunction()

# The libraries to link for what a layer stands on: harnwick_<room> for each
# room, the recorded target for each platform library. A build that lacks a
# room's library (the Windows one builds only a few of the core's files)
# links the rooms beneath it that it has.
function(_harnwick_layer_links out)
  set(links)
  foreach(lower ${ARGN})
    if(DEFINED HARNWICK_ROOM_SEES_${lower})
      if(TARGET harnwick_${lower})
        list(APPEND links harnwick_${lower})
      else()
        _harnwick_layer_links(beneath ${HARNWICK_ROOM_BELOW_${lower}})
        list(APPEND links ${beneath})
      endif()
    else()
      get_property(target GLOBAL PROPERTY HARNWICK_LAYER_TARGET_${lower})
      if(NOT target)
        message(FATAL_ERROR "the platform library of ${lower} is not defined yet")
      endif()
      list(APPEND links ${target})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# harnwick_platform_layer(<target> <folder>): the platform library or program
# <target> of platform/<folder> sees only its own include tree and links what
# platform/layers.cmake says it stands on. Whoever links <target> brings its
# own include path (the tests see the repository root).
function(harnwick_platform_layer target folder)
  if(NOT DEFINED HARNWICK_LAYER_PLATFORMS_${folder})
    message(FATAL_ERROR "platform/${folder} is not in platform/layers.cmake")
  endif()
  string(REPLACE "/" "-" name "${folder}")
  set(tree "${PROJECT_BINARY_DIR}/layers/${name}")
  harnwick_include_tree("${tree}"
    ROOMS ${HARNWICK_LAYER_ROOMS_${folder}} PLATFORM ${HARNWICK_LAYER_PLATFORMS_${folder}})
  target_include_directories(${target} PRIVATE "${tree}")
  _harnwick_layer_links(links ${HARNWICK_LAYER_BELOW_${folder}})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_libraries(${target} PRIVATE ${links})
  else()
    target_link_libraries(${target} PUBLIC ${links})
  endif()
  set_property(GLOBAL PROPERTY HARNWICK_LAYER_TARGET_${folder} ${target})
endfunction()
