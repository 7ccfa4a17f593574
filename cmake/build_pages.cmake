# Run as a script: builds the pages of web/ with Vite into OUT_DIR and touches
# STAMP. Stops the build with a plain message when it cannot.
#   -DWEB_DIR=... -DOUT_DIR=... -DNPM=... -DSTAMP=...
if(NOT EXISTS "${WEB_DIR}/node_modules/.package-lock.json")
  message(FATAL_ERROR
    "The pages cannot be built: ${WEB_DIR}/node_modules is missing. "
    "Run scripts/setup (it runs npm ci in web/).")
endif()
# The build needs nothing from the network.
set(ENV{npm_config_update_notifier} false)
set(ENV{npm_config_fund} false)
set(ENV{npm_config_audit} false)
execute_process(
  COMMAND "${NPM}" run --silent build -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
  WORKING_DIRECTORY "${WEB_DIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The page build failed (npm run build in ${WEB_DIR}):\n${output}")
endif()
if(NOT output STREQUAL "")
  message("${output}")
endif()
file(TOUCH "${STAMP}")
