# Shared build rules: warnings as errors on our code, sanitizers, static
# runtime on Windows, and small helpers for libraries and tests.

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TARVIK_BITS 64)
else()
  set(TARVIK_BITS 32)
endif()
if(WIN32)
  set(TARVIK_PLATFORM_NAME win)
  set(TARVIK_XPLM_DLL_NAME "XPLM_${TARVIK_BITS}")
  if(TARVIK_BITS EQUAL 32)
    set(TARVIK_XPLM_DLL_NAME "XPLM")
  endif()
else()
  set(TARVIK_PLATFORM_NAME lin)
endif()

set(TARVIK_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 at -O2/-O3 reports std::string's own copies as overlapping
  # (-Wrestrict, GCC bug 105329): a false positive in the library headers.
  list(APPEND TARVIK_WARNINGS -Wno-restrict)
endif()

if(TARVIK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TARVIK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TARVIK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "unknown TARVIK_SANITIZE '${TARVIK_SANITIZE}'")
endif()

if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Unique global symbols would pin the plug-in in memory: the simulator must
  # be able to unload it and load it afresh.
  add_compile_options(-fno-gnu-unique)
endif()

if(WIN32)
  # The plug-in and the tools depend on system DLLs only (and the plug-in on
  # the simulator's interface DLL): libgcc, libstdc++ and winpthread go in.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

# tarvik_library(NAME SOURCES... [DEPS libs...])
function(tarvik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TARVIK_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# tarvik_executable(NAME SOURCES... [DEPS libs...])
function(tarvik_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TARVIK_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
endfunction()

# tarvik_folder_library(NAME [DEPS libs...])
# A static library of every .cpp in the calling folder. Files ending in
# _win.cpp are built on Windows only, files ending in _posix.cpp elsewhere.
function(tarvik_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_sources)
  foreach(f ${_all})
    if(f MATCHES "_win\\.cpp$")
      if(WIN32)
        list(APPEND _sources ${f})
      endif()
    elseif(f MATCHES "_posix\\.cpp$")
      if(NOT WIN32)
        list(APPEND _sources ${f})
      endif()
    else()
      list(APPEND _sources ${f})
    endif()
  endforeach()
  if(NOT _sources)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: no sources for ${name}")
  endif()
  tarvik_library(${name} SOURCES ${_sources} DEPS ${ARG_DEPS})
endfunction()
