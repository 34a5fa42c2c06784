# Fuzz target of the table store's where clause and set list. Included by
# fuzz/CMakeLists.txt (clang, TARVIK_BUILD_FUZZ=ON).
add_executable(where_clause_fuzz ${CMAKE_CURRENT_LIST_DIR}/where_clause_fuzz.cpp)
target_include_directories(where_clause_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(where_clause_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(where_clause_fuzz PRIVATE -fsanitize=fuzzer)
target_link_libraries(where_clause_fuzz PRIVATE tarvik_core tarvik_platform)
