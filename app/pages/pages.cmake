# The pages built into the program. The page build (Vite, in web/) runs
# whenever a file of web/ changes, into the build tree; the packer turns its
# output into the table of the embedded page store, which is its own library
# because the packer itself links the core.
#
# HARNWICK_SHELL_PAGE_SCRIPTS: the scripts the shell adds to every page; their
# hashes go into every page's policy (set before app/ is added).
find_program(HARNWICK_NODE node)
find_program(HARNWICK_NPM npm)
if(NOT HARNWICK_NODE OR NOT HARNWICK_NPM)
  message(FATAL_ERROR
    "Node.js (node and npm) is needed to build the pages in web/. Run scripts/setup.")
endif()

set(HARNWICK_WEB_DIR "${PROJECT_SOURCE_DIR}/web")
set(HARNWICK_PAGES_DIST "${CMAKE_CURRENT_BINARY_DIR}/pages/dist" PARENT_SCOPE)
set(_dist "${CMAKE_CURRENT_BINARY_DIR}/pages/dist")
set(_stamp "${CMAKE_CURRENT_BINARY_DIR}/pages/dist.stamp")
set(_source "${CMAKE_CURRENT_BINARY_DIR}/pages/embedded_pages.cpp")

# Everything under web/ that goes into the build or its type check, but not
# node_modules (thousands of files, and npm ci rewrites the lock marker below).
file(GLOB_RECURSE _web_sources CONFIGURE_DEPENDS
  "${HARNWICK_WEB_DIR}/src/*" "${HARNWICK_WEB_DIR}/tests/*" "${HARNWICK_WEB_DIR}/e2e/*")
file(GLOB _web_top CONFIGURE_DEPENDS
  "${HARNWICK_WEB_DIR}/*.html" "${HARNWICK_WEB_DIR}/*.json" "${HARNWICK_WEB_DIR}/*.ts")
set(_web_deps ${_web_sources} ${_web_top})
if(EXISTS "${HARNWICK_WEB_DIR}/node_modules/.package-lock.json")
  list(APPEND _web_deps "${HARNWICK_WEB_DIR}/node_modules/.package-lock.json")
endif()

add_custom_command(
  OUTPUT "${_stamp}"
  COMMAND "${CMAKE_COMMAND}" -DWEB_DIR=${HARNWICK_WEB_DIR} -DOUT_DIR=${_dist}
          -DNPM=${HARNWICK_NPM} -DSTAMP=${_stamp}
          -P "${PROJECT_SOURCE_DIR}/cmake/build_pages.cmake"
  DEPENDS ${_web_deps} "${PROJECT_SOURCE_DIR}/cmake/build_pages.cmake"
  COMMENT "Building the pages (web/)"
  VERBATIM)

set(_script_args)
foreach(script ${HARNWICK_SHELL_PAGE_SCRIPTS})
  list(APPEND _script_args --shell-script "${script}")
endforeach()
add_custom_command(
  OUTPUT "${_source}"
  COMMAND pack_pages --dist "${_dist}" --out "${_source}" ${_script_args}
  DEPENDS "${_stamp}" pack_pages ${HARNWICK_SHELL_PAGE_SCRIPTS}
  COMMENT "Packing the pages into the program"
  VERBATIM)

add_library(harnwick_page_store STATIC ${HARNWICK_PAGE_STORE} "${_source}")
# A library of the page room: its include tree and its rooms below.
target_include_directories(harnwick_page_store PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/rooms/pages")
target_link_libraries(harnwick_page_store PUBLIC harnwick_pages PkgConfig::HARNWICK_BROTLI_DEC)
harnwick_warnings(harnwick_page_store)
