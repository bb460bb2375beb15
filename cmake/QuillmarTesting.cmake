# quillmar_add_test(NAME SOURCES a.cpp ... [LABEL unit|ui|e2e] [LIBS ...] [TIMEOUT s])
# One executable per test, linked to the shared test-support library (which
# provides main() with a QApplication on the offscreen platform).
function(quillmar_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE quillmar_test_support ${T_LIBS})
  quillmar_warnings(${name})
  if(T_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${T_OUTPUT_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS ${T_LABEL}
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLMAR_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QUILLMAR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
