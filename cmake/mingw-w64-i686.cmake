# Windows 32-bit (Tarvik/32/win.xpl), built with mingw-w64, run under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TARVIK_WINE_BITS 32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
