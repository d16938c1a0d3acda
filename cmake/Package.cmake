# The Debian package: `cpack -G DEB` in a build folder (scripts/package does
# it in the release one) makes kivapx_<version>-<revision>_<architecture>.deb,
# holding exactly what `cmake --install` writes, with /usr as the prefix.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivapx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package's own revision: the package is not a Debian-native one, so its
# changelog is changelog.Debian.gz (data/debian/changelog, whose first entry
# names this version and revision).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_VENDOR KIVAPX)
set(CPACK_PACKAGE_CONTACT "KIVAPX maintainers <maintainers@users.noreply.c-seed-e1bcdb5c.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check, benchmark and service disks and memory cards")
# One text (a CMake list would join its items with ";"), its lines broken
# by hand: dpkg shows them as they are, and Debian keeps them under 80
# columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "KIVAPX lists the disks, memory cards and volumes of this computer in a\n"
    "window, measures their speed, reads and tests them, and wipes, formats,\n"
    "backs up to a raw image and restores them, with an HTML report of each run.\n"
    "Its menu entry starts it as root through pkexec.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)

# The install code writes the installed paths into the menu entry, launcher,
# polkit action and language files: it must see /usr as its prefix, with the
# package's staging folder as DESTDIR, not a prefix inside that folder.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

# The libraries come from the binaries (dpkg-shlibdeps, of dpkg-dev); the
# tools the program runs are named: the formats' mkfs.fat and mkfs.ntfs, and
# pkexec, which the menu entry's launcher asks to start the program as root
# (policykit-1 brought it before Debian 12 split it off). xdg-open opens the
# help page and the addresses of the About window.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dosfstools, ntfs-3g, pkexec | policykit-1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

include(CPack)
