# kvx_embed_assets(<name> <function> <folder> <out-var>): generates the asset table of <folder> as a
# source file (set in <out-var>) defining kvx::generated::<function>(). The folder is globbed with
# CONFIGURE_DEPENDS, so added or removed files re-run the configuration and edited files regenerate.
function(kvx_embed_assets name function dir out_var)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${dir}/*")
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${name}_assets.cpp")
  set(bin "${CMAKE_CURRENT_BINARY_DIR}/${name}_assets.bin")
  add_custom_command(
    OUTPUT "${cpp}" "${bin}"
    COMMAND kvx_ctxgen assets --dir "${dir}" --name "${name}" --function "${function}"
            --out-cpp "${cpp}" --out-bin "${bin}"
    DEPENDS kvx_ctxgen ${files}
    COMMENT "Embedding ${dir}"
    VERBATIM)
  # The blob is pulled in by the assembler, which the compiler's dependency scan does not see.
  set_source_files_properties("${cpp}" PROPERTIES OBJECT_DEPENDS "${bin}")
  set(${out_var} "${cpp}" PARENT_SCOPE)
endfunction()
