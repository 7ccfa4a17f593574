# The scripts the Linux shell injects into every page, in the order it adds
# them. The page store puts their SHA-256 hashes into each page's policy, so
# this list is the one truth; included from the top level so that every
# directory sees it.
set(HARNWICK_SHELL_PAGE_SCRIPTS
  "${CMAKE_CURRENT_LIST_DIR}/page_scripts/opener.js"
  "${CMAKE_CURRENT_LIST_DIR}/page_scripts/drag.js"
  "${CMAKE_CURRENT_LIST_DIR}/page_scripts/ipc.js")
