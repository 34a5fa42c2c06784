# Fuzz target of the configuration text reader and writer. Included by
# fuzz/CMakeLists.txt (clang, TARVIK_BUILD_FUZZ=ON).
add_executable(config_text_fuzz ${CMAKE_CURRENT_LIST_DIR}/config_text_fuzz.cpp)
target_include_directories(config_text_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(config_text_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(config_text_fuzz PRIVATE -fsanitize=fuzzer)
target_link_libraries(config_text_fuzz PRIVATE tarvik_store tarvik_core tarvik_platform)
