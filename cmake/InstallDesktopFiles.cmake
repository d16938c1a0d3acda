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

include("${CMAKE_CURRENT_LIST_DIR}/InstallPaths.cmake")

# Fills `template` into `folder`/`name` under DESTDIR with the permissions
# given, listed in the install manifest like every other installed file:
# by its installed path, without DESTDIR.
function(kiv_install_filled template folder name)
  set(target "$ENV{DESTDIR}${folder}/${name}")
  message(STATUS "Installing: ${target}")
  configure_file("${KIV_DESKTOP_SOURCE}/${template}" "${target}" @ONLY FILE_PERMISSIONS ${ARGN})
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${folder}/${name}" PARENT_SCOPE)
endfunction()

kiv_installed_folder("${KIV_BINDIR}" bindir)
kiv_installed_folder("${KIV_DATADIR}" datadir)
# Each file names the program in its own language, quoted by that language's
# rules, so that any prefix the install accepts names the program and nothing
# else (install code at the top has refused the ones no file can hold).
kiv_shell_quoted("${bindir}/kivapx" KIV_PROGRAM_SHELL)
kiv_desktop_exec_quoted("${bindir}/kivapx-root" KIV_LAUNCHER_EXEC)
kiv_xml_escaped("${bindir}/kivapx" KIV_PROGRAM_XML)

set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
kiv_install_filled(kivapx.desktop.in "${datadir}/applications" kivapx.desktop ${readable})
kiv_install_filled(org.kivapx.kivapx.policy.in "${datadir}/polkit-1/actions" org.kivapx.kivapx.policy ${readable})
kiv_install_filled(kivapx-root.in "${bindir}" kivapx-root ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
