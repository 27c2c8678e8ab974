# Debian's build flags for the normal build: the hardening that
# `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives (stack protector,
# _FORTIFY_SOURCE=2, format checks, PIE, full RELRO with BIND_NOW) and its reproducibility flag
# -ffile-prefix-map. tests/package/package_test.sh compares these with what dpkg-buildflags
# prints, and lintian checks the packaged binary.
#
# The source and the build directory both map to ".", the build directory last (GCC applies the
# last matching map): then no build path is left in the binary, neither in __FILE__ (log lines)
# nor in the debug info, whose content also decides the build id that the stripped binary keeps.
# So two build trees at different paths give the same package.
#
# The sanitizer and fuzz builds (cmake/sanitizers.cmake) go without: AddressSanitizer does not
# support source fortification, and their -O0 builds would warn that it needs optimisation.
#
# Included before the targets are defined, like cmake/sanitizers.cmake.
option(PR_DEBIAN_FLAGS "Build with Debian's hardening and reproducibility flags" ON)

if(PR_DEBIAN_FLAGS AND NOT PR_SANITIZE AND NOT PR_FUZZ)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security -Wdate-time
                      "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
                      "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
  # Fortification needs optimisation, which a Debug build has not.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
