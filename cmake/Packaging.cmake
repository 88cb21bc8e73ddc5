# `cmake --install` and the Debian package (cpack -G DEB): both plug-in formats where Linux hosts look
# for them system-wide, and the command-line host. Prefix /usr in the package.
install(TARGETS Plimvex LIBRARY DESTINATION lib/clap)
install(TARGETS Plimvex_lv2 LIBRARY DESTINATION lib/lv2/Plimvex.lv2)
install(FILES "${PLIMVEX_LV2_BUNDLE}/manifest.ttl" "${PLIMVEX_LV2_BUNDLE}/Plimvex.ttl" DESTINATION lib/lv2/Plimvex.lv2)
install(TARGETS plimvex-host RUNTIME DESTINATION bin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plimvex)
set(CPACK_PACKAGE_VENDOR "Brenk")
set(CPACK_PACKAGE_CONTACT "Brenk <plimvex@brenk.audio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plimvex audio effect (CLAP and LV2) and its command-line host")
set(CPACK_PACKAGE_DESCRIPTION "Plimvex captures the audio of a track as a colour-mapped picture over the \
host timeline; mods drawn on it ride the level toward a gain contour. Includes the CLAP plug-in, the LV2 \
plug-ins (stereo and mono) with their X11 editor, and plimvex-host, a command-line host for rendering.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brenk.audio/plimvex")
# The libraries the binaries link, as dpkg-shlibdeps finds them (cairo, FreeType, libpng, Xlib,
# libsndfile, ALSA, the C++ runtime); the artwork and the font are built in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
