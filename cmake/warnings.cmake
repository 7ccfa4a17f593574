# Warnings are errors in our own code: keep them clean.
function(harnwick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
    -Wconversion -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough -Werror)
  # g++ 12 at -O3 (the Release build) takes std::string's own concatenation
  # for an overlapping copy (GCC bug 105329) all over the code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
