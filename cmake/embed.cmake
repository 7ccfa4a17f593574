# harnwick_embed(<out_var> <symbol> <file>): generates a source file that holds the
# bytes of <file> as `extern const std::span<const unsigned char> <symbol>` (in
# namespace harnwick::embedded) and appends its path to <out_var>.
set(HARNWICK_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake")
function(harnwick_embed out_var symbol file)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P "${HARNWICK_EMBED_SCRIPT}"
    DEPENDS "${file}" "${HARNWICK_EMBED_SCRIPT}"
    COMMENT "Embedding ${file}"
    VERBATIM)
  # Every generated file names its bytes alike, so each is compiled alone.
  set_source_files_properties("${out}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  set(${out_var} ${${out_var}} "${out}" PARENT_SCOPE)
endfunction()
