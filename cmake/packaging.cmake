# Release packages made by CPack from what the install rules install, so a
# file another part of the build installs (a man page, a completion) is
# packed without a change here.
#   Linux:   cpack -G DEB   -> freqpreset_<version>_<arch>.deb, under /usr
#   Windows: cpack -G ZIP   -> freqpreset-<version>-win32.zip
set(CPACK_PACKAGE_NAME freqpreset)
set(CPACK_PACKAGE_VENDOR "freqpreset")
set(CPACK_PACKAGE_CONTACT "freqpreset developers <freqpreset@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Document model of presets for a two-output frequency generator")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# The CMake package and the pkg-config file work out the prefix from where
# they lie, so the tree can be unpacked anywhere.
set(CPACK_PACKAGE_RELOCATABLE ON)
# Release binaries without their debug information (the build tree keeps it).
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Opens, edits with undo, times and saves preset and chain files, and writes the merge tool's outputs.\n\
Holds the shared library, its C header, CMake package and pkg-config file, and the fpreset command.")
# The dependencies (the C and C++ runtimes, cairo for fpreset's plots) are
# read from what the binaries link, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

if(WIN32)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
