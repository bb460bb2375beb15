# Warnings for the project's own targets; third-party code is built without them.
function(quillmar_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    # Aggregates such as Field are filled by name with their defaults for the
    # rest, which -Wextra's missing-initializer warning would flag.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  endif()
endfunction()
