# The installed documentation in Debian's layout, and the Debian package that CPack builds from
# the install (`cpack -G DEB` in the build directory). tests/package/package_test.sh checks the
# package with lintian and builds it twice to compare the bytes.
#
# Reproducible: every file in the package gets the time stamp SOURCE_DATE_EPOCH (see
# cmake/cpack_project_config.cmake), the compressed files carry no name or time (gzip -n), and
# the binary holds no build path (cmake/debian_flags.cmake).

# Compressed at build time with the most compression and no time stamp, as Debian wants.
function(pr_gzip_file source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()
pr_gzip_file(${CMAKE_SOURCE_DIR}/man/publish-route.1 ${CMAKE_BINARY_DIR}/publish-route.1.gz)
pr_gzip_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_target(compressed_docs ALL
  DEPENDS ${CMAKE_BINARY_DIR}/publish-route.1.gz ${CMAKE_BINARY_DIR}/changelog.gz)

install(FILES ${CMAKE_BINARY_DIR}/publish-route.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# lintian's reasoned exceptions, where Debian looks for them.
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME publish-route)
# The same modes whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A stripping install (--strip, and CPack's) also drops the compiler's .comment section, as
# Debian's own packaging tools do; it only names the compiler versions.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/publish-route\"
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${PR_NET_DIR}/publish-route-net.so\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# The values below reach cpack as written (the description holds double quotes).
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME publish-route)
set(CPACK_PACKAGE_VENDOR "publish-route developers")
set(CPACK_PACKAGE_CONTACT "publish-route developers <maintainers@publish-route.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Publish the maple-notes Traefik IngressRoute to a Kubernetes cluster")
# CPack indents these lines and turns the empty one into " .", as a Debian control file needs.
set(CPACK_PACKAGE_DESCRIPTION [=[publish-route creates the Traefik IngressRoute "maple-notes" in the
namespace "default" of a Kubernetes cluster with one create request to the API
server. The route's content is built into the program. The connection settings
come from a kubeconfig file, or from the pod's service account when the tool
runs inside the cluster; bearer tokens, client certificates and credential
plugins are supported, over HTTP/1.1 or HTTP/2 with TLS.

The package holds the tool, its manual page, and a Kubernetes Job manifest
that runs it once with a service account that may only create the route.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The kubeconfig reader loads libyaml and the gzip decoder zlib with dlopen
# (base/shared_library.h), which the scan of the binaries' needed libraries cannot see; the
# versions are the ones the libraries' shlibs files give.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libyaml-0-2 (>= 0.2.5), zlib1g (>= 1:1.2.3.3.dfsg-1)")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# Read by cpack itself; it finds the source tree (for the time stamp) through this variable.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_project_config.cmake)
set(CPACK_PR_SOURCE_DIR ${CMAKE_SOURCE_DIR})
include(CPack)
