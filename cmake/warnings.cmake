# Warnings are errors in our own code: keep them clean.
function(harnwick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
    -Wconversion -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough -Werror)
endfunction()
