# Fuzz target of the statement engine: arbitrary statement text against a
# small configuration. Included by fuzz/CMakeLists.txt (clang,
# TARVIK_BUILD_FUZZ=ON).
add_executable(statement_fuzz ${CMAKE_CURRENT_LIST_DIR}/statement_fuzz.cpp)
target_include_directories(statement_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(statement_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(statement_fuzz PRIVATE -fsanitize=fuzzer)
target_link_libraries(statement_fuzz PRIVATE tarvik_query tarvik_store tarvik_core tarvik_platform)
# Coverage feedback from the libraries the statements run through.
foreach(_lib tarvik_query tarvik_store tarvik_core)
  target_compile_options(${_lib} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()
