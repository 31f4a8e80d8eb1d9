# The Debian package, made by CPack from the install rules (scripts/package
# drives it with Debian's build flags).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vintrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VINTREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small web application server for a browser front end")
# Lines of the extended description stay under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vintrel serves its browser front end, keeps a server-side session per"
  "browser by cookie, and answers the front end's documents from one SQLite"
  "database: sign in, browse a category tree, and page, search and edit a"
  "product table."
  ""
  "The package runs the server as the systemd service vintrel under its own"
  "system account, with the database in /var/lib/vintrel and its log lines"
  "in the journal.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries' packages come from dpkg-shlibdeps; adduser is for postinst.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
# Only the -LaunchBrowser switch in a desktop session uses sensible-browser.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS sensible-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${VINTREL_PACKAGING_DIR}/debian/postinst
    ${VINTREL_PACKAGING_DIR}/debian/prerm
    ${VINTREL_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
