# Clang 16 with libstdc++ 12: <expected> is hidden unless __cpp_concepts says
# C++20 concepts; clang 16 implements what <expected> needs but reports an
# older value.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L> -Wno-macro-redefined)
endif()

# The fuzz targets run the core under ASan + UBSan, so a fuzz build is an
# address build: the same tree builds the tests too, and fuzz/ adds the
# coverage instrumentation to the core and the targets.
if(HARNWICK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "HARNWICK_FUZZ needs clang (configure with CXX=clang++-16)")
  endif()
  if(HARNWICK_SANITIZE STREQUAL "")
    set(HARNWICK_SANITIZE address)
  elseif(NOT HARNWICK_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "HARNWICK_FUZZ goes with HARNWICK_SANITIZE=address only")
  endif()
endif()

# Sanitizer reports need file and line: the Debug and RelWithDebInfo build
# types give them (scripts/test keeps line tables only, which is enough); any
# other build type gets debug info here.
set(_harnwick_sanitize_debug_info "")
if(NOT CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  set(_harnwick_sanitize_debug_info -g)
endif()

if(HARNWICK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer ${_harnwick_sanitize_debug_info})
  add_link_options(-fsanitize=address,undefined)
elseif(HARNWICK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer ${_harnwick_sanitize_debug_info})
  add_link_options(-fsanitize=thread)
elseif(NOT HARNWICK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HARNWICK_SANITIZE must be empty, address or thread")
endif()
