# cmake/web.cmake — the browser build, made by tools/build-web with Emscripten: the game on the
# web backend, as program/'s index.html. The font compiler and the data files come from a native
# build of the same tree (TESSARIN_HOST_BUILD): neither can run where the page is built for.
set(TESSARIN_HOST_BUILD "" CACHE PATH "A native build of this tree, with tools/fontc and data/")
if(NOT EXISTS "${TESSARIN_HOST_BUILD}/tools/fontc" OR NOT EXISTS "${TESSARIN_HOST_BUILD}/data/title.bif")
  message(FATAL_ERROR "TESSARIN_HOST_BUILD must name a native build of this tree with its "
                      "tools/fontc and data/ made (tools/build-web makes one)")
endif()
add_executable(fontc IMPORTED)
set_target_properties(fontc PROPERTIES IMPORTED_LOCATION "${TESSARIN_HOST_BUILD}/tools/fontc")
set(TESSARIN_DATA_DIR "${TESSARIN_HOST_BUILD}/data")

