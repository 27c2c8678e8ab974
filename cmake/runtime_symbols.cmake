# Run by the build after the private shared object is linked (cmake -P, see cmake/startup.cmake):
#   cmake -DNM=nm -DOBJECT=publish-route-net.so -DOUT=prefix -P cmake/runtime_symbols.cmake
# The object is linked without the C++ runtime, so the runtime's symbols it uses are undefined
# in it. Writes the two files a program that loads it links with: OUT.ld, a linker script that
# makes the link take each of those symbols from the static runtime (EXTERN), and OUT.dynamic,
# the dynamic list that exports them, so that the object binds to the program's one copy. Files
# whose content would not change are left alone, so the program is relinked only when the set
# changes.
execute_process(COMMAND ${NM} -D --undefined-only --format=posix ${OBJECT}
                OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${listing}")
set(symbols)
foreach(line ${lines})
  # "name U" or "name@VERSION U": versioned names come from the libraries the object names
  # (libc, OpenSSL); of the unversioned ones (the runtime's, nghttp2's) the runtime's follow
  # its naming: the C++ names, its ABI functions and std::call_once's C trampoline.
  if(line MATCHES "^((_Z|__cxa_|__gxx_|__dynamic_cast|__once_proxy)[^ @]*) [Uw]")
    list(APPEND symbols ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT symbols)
list(JOIN symbols " " extern)
list(JOIN symbols ";\n  " dynamic)
function(write_if_changed file content)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${file} "${content}")
endfunction()
write_if_changed(${OUT}.ld "EXTERN(${extern})\n")
write_if_changed(${OUT}.dynamic "{\n  ${dynamic};\n};\n")
