# `format` rewrites the project's own C and C++ sources with clang-format and
# the root .clang-format; `format-check` only reports the files it would change
# (and fails). Third-party code (.deps) and build folders are never touched.
find_program(QUILLMAR_CLANG_FORMAT NAMES clang-format clang-format-19 clang-format-18 clang-format-17
  clang-format-16 clang-format-15 clang-format-14)
if(QUILLMAR_CLANG_FORMAT)
  set(_quillmar_format_globs)
  foreach(dir app host server tests bench)
    foreach(ext c cpp h)
      list(APPEND _quillmar_format_globs ${CMAKE_SOURCE_DIR}/${dir}/*.${ext})
    endforeach()
  endforeach()
  file(GLOB_RECURSE QUILLMAR_FORMAT_SOURCES CONFIGURE_DEPENDS ${_quillmar_format_globs})
  add_custom_target(format
    COMMAND ${QUILLMAR_CLANG_FORMAT} --style=file -i ${QUILLMAR_FORMAT_SOURCES}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "clang-format: rewriting the sources"
    VERBATIM)
  add_custom_target(format-check
    COMMAND ${QUILLMAR_CLANG_FORMAT} --style=file --dry-run --Werror ${QUILLMAR_FORMAT_SOURCES}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "clang-format: checking the sources"
    VERBATIM)
else()
  message(STATUS "clang-format not found: no format target")
endif()
