# Fuzz targets of the data link: the variable file reader and the receiver's
# parameter definition parser and frame checker. Included by
# fuzz/CMakeLists.txt (clang, TARVIK_BUILD_FUZZ=ON).
if(NOT TARGET tarvik_fake_xplm)
  add_library(tarvik_fake_xplm OBJECT ${PROJECT_SOURCE_DIR}/tests/support/fake_xplm.cpp)
  target_include_directories(tarvik_fake_xplm PUBLIC ${PROJECT_SOURCE_DIR})
endif()
if(NOT TARGET tarvik_listen_lib)
  message(FATAL_ERROR "the fuzz targets need tools/ (tarvik_listen_lib)")
endif()

add_executable(variable_file_fuzz ${CMAKE_CURRENT_LIST_DIR}/variable_file_fuzz.cpp)
target_include_directories(variable_file_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(variable_file_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(variable_file_fuzz PRIVATE -fsanitize=fuzzer)
target_link_libraries(variable_file_fuzz PRIVATE tarvik_fake_xplm tarvik_catalogue tarvik_status tarvik_core
                      tarvik_platform)

add_executable(prn_fuzz ${CMAKE_CURRENT_LIST_DIR}/prn_fuzz.cpp)
target_include_directories(prn_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(prn_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(prn_fuzz PRIVATE -fsanitize=fuzzer)
target_link_libraries(prn_fuzz PRIVATE tarvik_listen_lib)
