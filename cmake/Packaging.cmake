# One Debian package with every program, its desktop entries, icons and
# file-manager actions: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kit-utils)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The kit team")
set(CPACK_PACKAGE_CONTACT "The kit team <kit-team@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "seven small desktop utilities with a Russian interface")
# Lines of the extended description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Small programs started from the file manager with the selected files or\n\
folders: foldertwin and bytetwin find duplicate folders and files, hexview\n\
shows any file in hexadecimal, fitcalc works out which items fit into a\n\
capacity, filecipher enciphers files with a typed key, namecopy puts paths on\n\
the clipboard and parentopen opens the folders that hold the given paths.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link come from dpkg-shlibdeps; the rest is
# what they load or start at run time: Qt's platform plugins (only recommended
# by libqt6gui6), Qt's translations for the dialogs in Russian, xdg-open for
# opening folders, and the font the windows ask for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, xdg-utils, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
