# `make package`: a Debian package of what `cmake --install` installs, for
# prefix /usr. The runtime libraries it needs are read off the programs by
# dpkg-shlibdeps (Debian's dpkg-dev package) when cpack runs
# (PackageDepends.cmake.in); only what no program links (the fonts) is named
# here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR Norvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "click-rate measurement and evaluation with an EMI test receiver")
# CPack puts the summary above this as the description's first line.
set(CPACK_PACKAGE_DESCRIPTION
    "Tarvex drives an EMI test receiver over VISA, records peak and quasi-peak
levels over time at one or four frequencies and evaluates the discontinuous
disturbances (clicks) of appliances up to a passed or failed verdict.
The package holds the desktop program tarvex, the command line tarvex-cli,
the simulated receiver tarvex-sim and example measurements and scenarios.")
set(TARVEX_PACKAGE_MAINTAINER "Norvik Tarvex team <tarvex@norvik.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVEX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# tarvex_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not CPack's own dpkg-shlibdeps run: it would also write ldconfig calls into
# postinst and postrm for libsorvel.so, a private library under lib/tarvex
# that is no business of the system's library cache.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# The reports ask for Arial, which Liberation Sans stands in for.
set(TARVEX_PACKAGE_EXTRA_DEPENDS "fonts-liberation2")
set(TARVEX_PACKAGE_ELF ${CMAKE_BINARY_DIR}/bin/tarvex-cli ${CMAKE_BINARY_DIR}/bin/tarvex-sim)
if(TARGET tarvex)
  list(APPEND TARVEX_PACKAGE_ELF ${CMAKE_BINARY_DIR}/bin/tarvex)
endif()
if(TARGET sorvel)
  list(APPEND TARVEX_PACKAGE_ELF ${CMAKE_BINARY_DIR}/bin/libsorvel.so)
endif()
list(JOIN TARVEX_PACKAGE_ELF "\" \"" TARVEX_PACKAGE_ELF_ARGS)
set(TARVEX_PACKAGE_ELF_ARGS "\"${TARVEX_PACKAGE_ELF_ARGS}\"")
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackageDepends.cmake.in ${CMAKE_BINARY_DIR}/PackageDepends.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/PackageDepends.cmake)
# VXI-11 resources are found through the portmapper.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "rpcbind")
include(CPack)
