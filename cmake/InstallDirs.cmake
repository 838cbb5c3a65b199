# Where an installed Velmora keeps its pieces, and how each program finds
# them relative to its own folder, so that the installed tree can be moved
# (a package installs it under /usr, a test under a temporary prefix).
include(GNUInstallDirs)

set(VELMORA_HELPER_DIR "${CMAKE_INSTALL_LIBEXECDIR}/velmora")
set(VELMORA_DATA_DIR "${CMAKE_INSTALL_DATADIR}/velmora")

file(RELATIVE_PATH VELMORA_HELPER_FROM_BIN
  "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_PREFIX}/${VELMORA_HELPER_DIR}")
file(RELATIVE_PATH VELMORA_DATA_FROM_BIN
  "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_PREFIX}/${VELMORA_DATA_DIR}")
