# cmake/install.cmake — where `cmake --install` puts the game: its own tree under any prefix, or,
# for the Debian package, the program in games/ and its data in share/games/tessarin itself.
# The launcher finds the data beside the program in either layout.
include(GNUInstallDirs)
option(TESSARIN_GAMES_LAYOUT "Install as Debian lays out games: games/ and share/games/tessarin" OFF)
if(TESSARIN_GAMES_LAYOUT)
  set(TESSARIN_INSTALL_PROGRAM games)
  set(TESSARIN_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/games/tessarin)
else()
  set(TESSARIN_INSTALL_PROGRAM ${CMAKE_INSTALL_BINDIR})
  set(TESSARIN_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/tessarin/data)
endif()

# The program and its script runner side by side (the game hands --headless over to the runner
# beside it), and the data files (linked into each player's own game directory by the launcher).
install(TARGETS tessarin tessarin-run RUNTIME DESTINATION ${TESSARIN_INSTALL_PROGRAM})
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ DESTINATION ${TESSARIN_INSTALL_DATA}
        FILES_MATCHING PATTERN "*.bif" PATTERN "*.pal" PATTERN "*.snd")

# What a desktop shows of it: the menu entry, the icon at every size, the software centre's
# description, and the manual pages.
install(FILES docs/tessarin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${TESSARIN_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
        FILES_MATCHING PATTERN "tessarin.png")
install(FILES docs/org.example.tessarin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES docs/tessarin.6 docs/tessarin-run.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The licence travels with every copy; the package says it in its own copyright file instead.
if(NOT TESSARIN_GAMES_LAYOUT)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
