# Windows 64-bit (Tarvik/64/win.xpl), built with mingw-w64, run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARVIK_WINE_BITS 64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
