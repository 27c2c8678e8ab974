# Sanitizer builds of every target of this project.
#
# -DPR_SANITIZE=ON: AddressSanitizer (with its leak checker) and UndefinedBehaviorSanitizer.
#   Undefined behaviour aborts the program (-fno-sanitize-recover), so a unit or end-to-end
#   test that meets it fails instead of printing a report nobody reads.
# -DPR_FUZZ=ON: the same sanitizers plus libFuzzer coverage on the library code, for the fuzz
#   targets in fuzz/. Needs clang (libFuzzer is clang's); configure with
#   -DCMAKE_CXX_COMPILER=clang++-14.
#
# Included before the targets are defined: add_compile_options only reaches targets made after
# it in this directory.
option(PR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PR_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

set(PR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)

if(PR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PR_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  add_compile_options(${PR_SANITIZER_FLAGS} -fsanitize=fuzzer-no-link)
  # clang 14 cannot evaluate libstdc++ 12's std::string constructors at compile time, so the
  # few constinit constants (route group version, scheme builder) fail to compile. Here they
  # become ordinary constants; the fuzz targets only use them after static initialisation.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
    add_compile_definitions(constinit=)
  endif()
  add_link_options(-fsanitize=address,undefined)
elseif(PR_SANITIZE)
  add_compile_options(${PR_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  # GCC 12 reports std::function members inside <regex> as maybe uninitialized once the
  # sanitizers instrument them; a known false positive that the normal build does not show.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

# RapidJSON 1.1.0 (Debian's) adds an offset to its reader stack's null pointer before the stack's
# first allocation (internal/stack.h, Stack::Reserve): harmless in practice, but clang's
# pointer-overflow check aborts on it. Only the one file that includes RapidJSON loses that one
# check; GCC does not flag it.
if((PR_FUZZ OR PR_SANITIZE) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set_source_files_properties(src/base/json_reader.cc PROPERTIES COMPILE_OPTIONS -fno-sanitize=pointer-overflow)
endif()
