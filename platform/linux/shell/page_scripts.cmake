# The scripts the Linux shell injects into every page, in the order it adds
# them. Each is put together here, into the build tree: one function that
# holds page_scripts/prelude.js, the opening they share, then the script's
# own lines. The shell embeds these (CMakeLists.txt), and the page store puts
# their SHA-256 hashes into each page's policy, so this list is the one
# truth; included from the top level so that every directory sees it
# (HARNWICK_SHELL_PAGE_SCRIPTS, in HARNWICK_SHELL_PAGE_SCRIPT_DIR).
#
# harnwick_page_scripts(<source folder> <name>...): the last name is the
# script that removes the key before any script of the page runs.
function(harnwick_page_scripts source)
  set(folder "${PROJECT_BINARY_DIR}/platform/linux/shell/page_scripts")
  set(scripts)
  list(GET ARGN -1 last)
  file(READ "${source}/prelude.js" prelude)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${source}/prelude.js")
  foreach(name ${ARGN})
    set(take "")
    if(name STREQUAL last)
      set(take "delete window.__HARNWICK_KEY__;")
    endif()
    string(REPLACE "@HARNWICK_TAKE_KEY@" "${take}" opening "${prelude}")
    file(READ "${source}/${name}.js" own)
    set(script "(() => {\n${opening}\n${own}})();\n")
    # Written only when it changes, so that an unchanged script rebuilds nothing.
    set(out "${folder}/${name}.js")
    set(old "")
    if(EXISTS "${out}")
      file(READ "${out}" old)
    endif()
    if(NOT old STREQUAL script)
      file(WRITE "${out}" "${script}")
    endif()
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      "${source}/${name}.js")
    list(APPEND scripts "${out}")
  endforeach()
  set(HARNWICK_SHELL_PAGE_SCRIPTS ${scripts} PARENT_SCOPE)
  set(HARNWICK_SHELL_PAGE_SCRIPT_DIR "${folder}" PARENT_SCOPE)
endfunction()

harnwick_page_scripts("${CMAKE_CURRENT_LIST_DIR}/page_scripts" opener drag keyboard time_fields ipc)
