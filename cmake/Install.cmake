# Install rules in Debian's layout (the package's prefix is /usr):
#   lib/vintrel/            the server, its web root and its log link: the
#                           server finds all three beside its executable
#   bin/                    the tools
#   lib/systemd/system/     the service unit and its template for several
#                           instances (the prefix keeps cmake --install
#                           --prefix DIR inside DIR)
#   share/man, share/doc    manual pages, README, docs/operations.md, copyright, changelog
# The service's own folders (/var/lib/vintrel, /var/log/vintrel) belong to
# its account and are made by the package's postinst, not installed here.

set(VINTREL_PACKAGE_MAINTAINER "Vintrel developers <vintrel@example.org>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

set(VINTREL_INSTALL_DIR lib/vintrel)
set(VINTREL_LOG_FILE /var/log/vintrel/vintrel.log)
set(VINTREL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VINTREL_PACKAGING_BUILD_DIR ${PROJECT_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(VINTREL_TOOLS vintrel-make-demo-db)
if(TARGET vintrel-account)
  list(APPEND VINTREL_TOOLS vintrel-account)
endif()
if(TARGET vintrel-cluster-data)
  list(APPEND VINTREL_TOOLS vintrel-cluster-data)
endif()

install(TARGETS vintrel RUNTIME DESTINATION ${VINTREL_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/wwwroot/ DESTINATION ${VINTREL_INSTALL_DIR}/wwwroot)
file(MAKE_DIRECTORY ${VINTREL_PACKAGING_BUILD_DIR})
file(CREATE_LINK ${VINTREL_LOG_FILE} ${VINTREL_PACKAGING_BUILD_DIR}/vintrel.log SYMBOLIC)
install(FILES ${VINTREL_PACKAGING_BUILD_DIR}/vintrel.log DESTINATION ${VINTREL_INSTALL_DIR})
install(TARGETS ${VINTREL_TOOLS} RUNTIME DESTINATION bin)
install(FILES ${VINTREL_PACKAGING_DIR}/vintrel.service ${VINTREL_PACKAGING_DIR}/vintrel@.service
        DESTINATION lib/systemd/system)

# Debian wants manual pages and the changelog compressed with gzip -9n (no
# name or time stamp inside, so the package is reproducible).
function(vintrel_gzip_file input output)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9nc ${input} > ${output}
                     DEPENDS ${input} VERBATIM)
endfunction()

set(VINTREL_COMPRESSED_FILES)
foreach(page vintrel.8 ${VINTREL_TOOLS})
  if(NOT page MATCHES "\\.[0-9]$")
    set(page ${page}.1)
  endif()
  string(REGEX MATCH "[0-9]$" section ${page})
  configure_file(${VINTREL_PACKAGING_DIR}/man/${page} ${VINTREL_PACKAGING_BUILD_DIR}/man/${page} @ONLY)
  vintrel_gzip_file(${VINTREL_PACKAGING_BUILD_DIR}/man/${page} ${VINTREL_PACKAGING_BUILD_DIR}/man/${page}.gz)
  list(APPEND VINTREL_COMPRESSED_FILES ${VINTREL_PACKAGING_BUILD_DIR}/man/${page}.gz)
  install(FILES ${VINTREL_PACKAGING_BUILD_DIR}/man/${page}.gz DESTINATION share/man/man${section})
endforeach()

# The changelog's date comes from SOURCE_DATE_EPOCH when it is set
# (scripts/package sets it to the last commit's time).
string(TIMESTAMP VINTREL_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VINTREL_PACKAGE_MAINTAINER})
configure_file(${VINTREL_PACKAGING_DIR}/debian/changelog.in ${VINTREL_PACKAGING_BUILD_DIR}/changelog @ONLY)
vintrel_gzip_file(${VINTREL_PACKAGING_BUILD_DIR}/changelog ${VINTREL_PACKAGING_BUILD_DIR}/changelog.gz)
list(APPEND VINTREL_COMPRESSED_FILES ${VINTREL_PACKAGING_BUILD_DIR}/changelog.gz)
add_custom_target(vintrel-packaging-files ALL DEPENDS ${VINTREL_COMPRESSED_FILES})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VINTREL_PACKAGING_DIR}/debian/copyright
              ${VINTREL_PACKAGING_BUILD_DIR}/changelog.gz
        DESTINATION share/doc/vintrel)
# Beside the README as in the source tree, so that its links hold.
install(FILES ${PROJECT_SOURCE_DIR}/docs/operations.md DESTINATION share/doc/vintrel/docs)
install(FILES ${VINTREL_PACKAGING_DIR}/nginx-site.conf ${VINTREL_PACKAGING_DIR}/nftables-vintrel.conf
              ${VINTREL_PACKAGING_DIR}/nftables-vintrel-cluster.conf
              ${VINTREL_PACKAGING_DIR}/haproxy-vintrel.cfg ${VINTREL_PACKAGING_DIR}/grafana-vintrel.json
        DESTINATION share/doc/vintrel/examples)
install(FILES ${VINTREL_PACKAGING_DIR}/debian/lintian-overrides
        DESTINATION share/lintian/overrides RENAME vintrel)

# Everything the package installs, for a build that makes only these.
add_custom_target(vintrel-installed-programs DEPENDS vintrel ${VINTREL_TOOLS} vintrel-packaging-files)
