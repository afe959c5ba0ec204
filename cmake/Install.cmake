# The installed copy and its Debian package.
#
#   cmake --install <build> --prefix P    P/bin/stillview, P/bin/flipbook, and the 68k library with
#                                         its interface module in P/lib/vellum, where the programs
#                                         look first, relative to their own folder
#   cpack --config <build>/CPackConfig.cmake -G DEB   (make deb) the same under /usr
include(GNUInstallDirs)

install(TARGETS stillview flipbook RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
# host/startup/libs_folder.h: bin/../lib/vellum.
install(FILES ${VELLUM_LIBS_DIR}/vellum.library ${VELLUM_LIBS_DIR}/vellum.library.main
  DESTINATION lib/vellum PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ COMPONENT programs)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL COMPONENT programs)
# The README's links to the platform's and the library's own READMEs hold in the installed copy too.
install(FILES host/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/host OPTIONAL COMPONENT programs)
install(FILES legacy/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/legacy OPTIONAL COMPONENT programs)

set(CPACK_PACKAGE_NAME vellum)
set(CPACK_PACKAGE_VERSION ${VELLUM_VERSION})
set(CPACK_PACKAGE_CONTACT "vellum maintainers <vellum@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IFF picture and animation viewers on a hosted platform")
set(CPACK_PACKAGE_DESCRIPTION "stillview shows one ILBM picture until Ctrl-C; flipbook plays an
ANIM animation until the left mouse button is held. Both run on a hosted
stand-in of their platform, whose 68k vellum.library runs on a 68020
interpreter, in an SDL2 window or headless with PNG capture.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vellum)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# What the programs link against at load time comes from dpkg-shlibdeps; the libraries they may
# open at run time are named here: SDL2 for the window (headless runs without it), Unicorn for
# the reference CPU (cpu=unicorn; the interpreter needs nothing).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libunicorn2")
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
include(CPack)
