# The Debian package: `cpack -G DEB` in a build folder (scripts/package does
# it in the release one) makes kivapx_<version>_<architecture>.deb, holding
# exactly what `cmake --install` writes, with /usr as the prefix.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivapx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR KIVAPX)
set(CPACK_PACKAGE_CONTACT "KIVAPX maintainers <maintainers@users.noreply.c-seed-e1bcdb5c.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check, benchmark and service disks and memory cards")
set(CPACK_PACKAGE_DESCRIPTION
    "KIVAPX benchmarks, scans, wipes, formats, backs up and restores disks and volumes. "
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
