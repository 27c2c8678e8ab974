# Link-level levers for a short start-up and a small footprint (bench/README.md has the
# figures). A run maps, relocates and touches every shared library it names, and most runs end
# before they need much of any of them, so:
# - fmt is used header-only (without its locale support), utf8proc is linked from its static
#   archive; libyaml and zlib stay shared (lintian refuses embedded copies of them as errors)
#   but are loaded only when a run needs them (base/shared_library.h):
#   the program then names no shared library but libc ...
# - ... which lets it carry its own libstdc++ and libgcc (-static-libstdc++ -static-libgcc),
#   instead of mapping libstdc++.so (1.5 MB) in every run; the private shared object of
#   src/http/net_library.h carries none: it is linked without the C++ runtime and binds to the
#   program's copy, which exports just the symbols the object uses (pr_share_runtime below).
#   One runtime, so its pages, its emergency exception pool and its new-handler exist once;
# - unused sections are dropped (-ffunction-sections -fdata-sections, --gc-sections) and only
#   the shared libraries actually used are named (--as-needed);
# - the functions a whole run executes (cmake/run-path-functions.txt, written by
#   bench/run-path-functions.sh) lie together at the start of the code, the rest after them:
#   the kernel maps a file's cached pages around every page a run touches (64 KB and more),
#   so code spread over the whole file made nearly all of it resident. A name the list
#   holds but the code no longer has matches nothing; a new function on the path only lies
#   among the others until the list is written again;
# - relative relocations packed (-z pack-relative-relocs, DT_RELR, glibc 2.36): the program's
#   40 KB table of them, which the dynamic loader reads whole at every start, becomes 300 bytes.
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

# The linker script that places the run's functions: an output section of their own, inserted
# before the rest of the code.
set(PR_RUN_PATH_SCRIPT ${CMAKE_BINARY_DIR}/run-path-functions.ld)
if(PR_STARTUP_LEVERS)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/run-path-functions.txt run_path_functions)
  list(TRANSFORM run_path_functions PREPEND "    *(.text.")
  list(TRANSFORM run_path_functions APPEND ")")
  list(JOIN run_path_functions "\n" run_path_lines)
  # Besides the listed functions: main and the static initialisers (the compiler's start-up
  # sections), and the C start-up files (_start, frame_dummy, ...) and utf8proc's archive,
  # which have no section per function. utf8proc's tables (330 KB, read only for text that is
  # not ASCII) go after the other read-only data, so that the constants a run reads lie
  # together instead of on both sides of them.
  file(CONFIGURE OUTPUT ${PR_RUN_PATH_SCRIPT} CONTENT
       "SECTIONS\n{\n  .text.run_path :\n  {\n${run_path_lines}\n    *(.text.startup .text.startup.*)\n    *crt*.o(.text)\n    *libutf8proc.a:*(.text)\n  }\n}\nINSERT BEFORE .text;\nSECTIONS\n{\n  .rodata.unicode_tables :\n  {\n    *libutf8proc.a:*(.rodata .rodata.*)\n  }\n}\nINSERT AFTER .rodata;\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/cmake/run-path-functions.txt)
endif()

# Applies the link levers to a program or to the shared object (pr_share_runtime gives the
# object its runtime levers).
function(pr_startup_levers target)
  if(PR_STARTUP_LEVERS)
    target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--as-needed
                        -Wl,-z,pack-relative-relocs -Wl,-T,${PR_RUN_PATH_SCRIPT})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PR_RUN_PATH_SCRIPT})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL MODULE_LIBRARY)
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
endfunction()

# Links the private shared object `module` without a C++ runtime of its own, and each program
# that loads it (the other arguments) with the runtime's symbols the object needs, exported.
# Without the levers (sanitizer, fuzz and shared-runtime builds) every side uses libstdc++.so,
# which is one runtime as well, and the object is linked as usual, undefined symbols refused.
function(pr_share_runtime module)
  if(NOT PR_STARTUP_LEVERS)
    target_link_options(${module} PRIVATE -Wl,--no-undefined)
    return()
  endif()
  # libc, and libgcc with its unwinder, whose static archive keeps every symbol hidden (so the
  # program could not export its copy; the two copies keep no state between them); libstdc++
  # is the program's.
  target_link_options(${module} PRIVATE -nodefaultlibs)
  target_link_libraries(${module} PRIVATE c gcc gcc_eh)
  set(symbols ${CMAKE_BINARY_DIR}/net_runtime_symbols)
  add_custom_command(TARGET ${module} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECT=$<TARGET_FILE:${module}> -DOUT=${symbols}
            -P ${CMAKE_SOURCE_DIR}/cmake/runtime_symbols.cmake
    VERBATIM)
  foreach(program ${ARGN})
    add_dependencies(${program} ${module})
    target_link_options(${program} PRIVATE ${symbols}.ld -Wl,--dynamic-list=${symbols}.dynamic)
    set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${symbols}.ld ${symbols}.dynamic)
  endforeach()
endfunction()
