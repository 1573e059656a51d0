# Read by cpack: the package's version is the one the last build stamped into its programs.
if(NOT EXISTS "${CPACK_ORVEL_VERSION_FILE}")
    message(FATAL_ERROR "${CPACK_ORVEL_VERSION_FILE} is missing: build the programs first")
endif()
include("${CPACK_ORVEL_VERSION_FILE}")
set(CPACK_PACKAGE_VERSION "${ORVEL_VERSION}")
