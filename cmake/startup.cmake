# Link-level levers for a short start-up and a small footprint (bench/README.md has the
# figures). A run maps, relocates and touches every shared library it names, and most runs end
# before they need much of any of them, so:
# - fmt is used header-only (without its locale support), utf8proc is linked from its static
#   archive (libyaml stays shared: lintian refuses an embedded copy of it as an error, and the
#   small C library adds little to the start, see bench/README.md):
#   the program then names no C++ shared library at all ...
# - ... which lets it carry its own libstdc++ and libgcc (-static-libstdc++ -static-libgcc),
#   instead of mapping libstdc++.so (1.5 MB) in every run; the private shared object of
#   src/http/net_library.h does the same, with every symbol hidden, so each has its own copy
#   and nothing of one binds to the other;
# - unused sections are dropped (-ffunction-sections -fdata-sections, --gc-sections) and only
#   the shared libraries actually used are named (--as-needed).
# Sanitizer and fuzz builds keep the shared runtime: the sanitizers replace the allocator and
# want one copy of libstdc++.
#
# PR_STATIC_RUNTIME=OFF turns the static runtime off (e.g. for a distribution that forbids it).
option(PR_STATIC_RUNTIME "Link libstdc++ and libgcc statically into the program" ON)

find_library(PR_UTF8PROC_ARCHIVE NAMES libutf8proc.a)
# Header-only fmt would otherwise bring std::locale (for the "L" format, never used here) into
# every program, and with it libstdc++'s whole locale machinery (about 400 KB).
add_library(pr_fmt INTERFACE)
target_link_libraries(pr_fmt INTERFACE fmt::fmt-header-only)
target_compile_definitions(pr_fmt INTERFACE "FMT_STATIC_THOUSANDS_SEPARATOR=','")
set(PR_FMT pr_fmt)
if(PR_SANITIZE OR PR_FUZZ OR NOT PR_STATIC_RUNTIME OR NOT PR_UTF8PROC_ARCHIVE)
  set(PR_STARTUP_LEVERS OFF)
  set(PR_UTF8PROC PkgConfig::UTF8PROC)
else()
  set(PR_STARTUP_LEVERS ON)
  set(PR_UTF8PROC ${PR_UTF8PROC_ARCHIVE})
  add_compile_options(-ffunction-sections -fdata-sections)
endif()

# Applies the link levers to a program or to the shared object.
function(pr_startup_levers target)
  if(PR_STARTUP_LEVERS)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
                        -Wl,--gc-sections -Wl,--as-needed)
  endif()
endfunction()
