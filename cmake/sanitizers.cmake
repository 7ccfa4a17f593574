if(HARNWICK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
elseif(HARNWICK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
elseif(NOT HARNWICK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HARNWICK_SANITIZE must be empty, address or thread")
endif()

if(HARNWICK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "HARNWICK_FUZZ needs clang (configure with CXX=clang++-16)")
  endif()
  # libstdc++ 12 hides <expected> unless __cpp_concepts says C++20 concepts;
  # clang 16 implements what <expected> needs but reports an older value.
  add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined
                      -fsanitize=fuzzer-no-link,address,undefined -g)
  add_link_options(-fsanitize=address,undefined)
endif()
