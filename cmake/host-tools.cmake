# cmake/host-tools.cmake — a cross build (the browser's, by tools/build-web with Emscripten; the
# Windows one, by tools/build-windows with mingw-w64) takes the font compiler and the data files
# from a native build of the same tree (TESSARIN_HOST_BUILD): neither runs where it builds for.
set(TESSARIN_HOST_BUILD "" CACHE PATH "A native build of this tree, with tools/fontc and data/")
if(NOT EXISTS "${TESSARIN_HOST_BUILD}/tools/fontc" OR NOT EXISTS "${TESSARIN_HOST_BUILD}/data/title.bif")
  message(FATAL_ERROR "TESSARIN_HOST_BUILD must name a native build of this tree with its "
                      "tools/fontc and data/ made (tools/build-web and tools/build-windows make one)")
endif()
add_executable(fontc IMPORTED)
set_target_properties(fontc PROPERTIES IMPORTED_LOCATION "${TESSARIN_HOST_BUILD}/tools/fontc")
set(TESSARIN_ICON_DIR "${TESSARIN_HOST_BUILD}/icons")
if(EMSCRIPTEN)  # the page packs them from where they are
  set(TESSARIN_DATA_DIR "${TESSARIN_HOST_BUILD}/data")
  return()
endif()
# Elsewhere the build keeps its own copy in data/, where the program and the tests expect it.
set(TESSARIN_DATA_DIR "${CMAKE_BINARY_DIR}/data")
add_custom_target(data ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${TESSARIN_HOST_BUILD}/data" "${TESSARIN_DATA_DIR}"
  COMMENT "Taking the data files from ${TESSARIN_HOST_BUILD}/data")
