# The Debian package: `cmake --build <dir> --target package` leaves
# nivo-configurator_<version>_<arch>.deb in <dir>. It holds what the install rules install, under
# /usr.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${NIVO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${NIVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NIVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "test and configure a NIVO soiling-measurement station over Modbus")
set(CPACK_PACKAGE_DESCRIPTION
    "NIVO Configurator is a desktop tool for the technician who sets up a NIVO
soiling-measurement station, a Modbus server with two reference cells. It
connects through a serial port (Modbus RTU) or over a network (Modbus TCP),
finds the station's slave address by a scan, reads its measurement values
once or continuously, sends its commands, writes its Modbus settings and runs
or sets the normalization of its cells.

The package also holds nivo-cli, the same station commands from a shell for
scripts and for reading many stations at once, also as a gateway that
publishes their readings to an MQTT broker, and nivo-station-sim, a
simulated station answering over Modbus TCP or on a pseudo-terminal, for
trying the tool without hardware.")
# The libraries from what the binaries link (dpkg-shlibdeps), and the fonts the captions' emoji
# and the window's Helvetica and Courier stand-ins are drawn with: without them they show as
# boxes. The symbols nivo-cli uses give libmosquitto1 (>= 1.6), but a TLS connection that skips
# the certificate check (--mqtt-insecure) is an option value only 2.0 knows, not a symbol.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libmosquitto1 (>= 2.0), fonts-urw-base35, fonts-dejavu-core, fonts-noto-color-emoji, \
fonts-symbola")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only the project's own install rules: nothing of the test framework.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")

include(CPack)
