# Run by `cmake --install` (included by the install code of data/desktop):
# writes the menu entry, its launcher and the polkit action, each naming the
# program where this install puts it. Only the install knows that place:
# `--prefix` is given after configuring, so CMAKE_INSTALL_PREFIX is read here,
# at install time; DESTDIR moves where the files land, never the paths they
# name.
#
# Set by the caller: KIV_DESKTOP_SOURCE (the folder of the *.in templates),
# KIV_BINDIR and KIV_DATADIR (GNUInstallDirs' folders, relative to the prefix
# unless given absolute).

# A folder of GNUInstallDirs as the install places it: an absolute one stays.
function(kiv_installed_folder folder result)
  cmake_path(APPEND CMAKE_INSTALL_PREFIX "${folder}" OUTPUT_VARIABLE full)
  set(${result} "${full}" PARENT_SCOPE)
endfunction()

# Fills `template` into `folder`/`name` under DESTDIR with the permissions
# given, listed in the install manifest like every other installed file.
function(kiv_install_filled template folder name)
  set(target "$ENV{DESTDIR}${folder}/${name}")
  message(STATUS "Installing: ${target}")
  configure_file("${KIV_DESKTOP_SOURCE}/${template}" "${target}" @ONLY FILE_PERMISSIONS ${ARGN})
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${target}" PARENT_SCOPE)
endfunction()

kiv_installed_folder("${KIV_BINDIR}" bindir)
kiv_installed_folder("${KIV_DATADIR}" datadir)
set(KIV_PROGRAM "${bindir}/kivapx")
set(KIV_LAUNCHER "${bindir}/kivapx-root")

set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
kiv_install_filled(kivapx.desktop.in "${datadir}/applications" kivapx.desktop ${readable})
kiv_install_filled(org.kivapx.kivapx.policy.in "${datadir}/polkit-1/actions" org.kivapx.kivapx.policy ${readable})
kiv_install_filled(kivapx-root.in "${bindir}" kivapx-root ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
