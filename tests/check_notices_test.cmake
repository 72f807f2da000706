# The notice check must fail, naming the code, when packaging/copyright loses a paragraph: for
# orvandel-cli, CLI11's (headers only) and the GCC runtime's (archives linked in); for the page,
# musl's (an archive of wasm-ld's map) and LLVM's (compiler-rt's archive and clang's headers).
# It must fail too when the page's own notices stop naming a project whose code it holds. Each
# case runs when PROGRAMS lists its program. Asked for the notices for those without a Debian
# system (LICENSES, the Windows zip's), it must then write none.
#   cmake -DPROGRAMS=... -DCOPYRIGHT=... -DCHECK=... -DSCRATCH=... -P check_notices_test.cmake
file(READ "${COPYRIGHT}" text)
file(STRINGS "${PROGRAMS}" programs)
set(ran 0)

function(expect_failure what programs_file copyright_file expected)
  file(REMOVE "${SCRATCH}.licences")
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAMS=${programs_file} -DCOPYRIGHT=${copyright_file}
                          -DLICENSES=${SCRATCH}.licences -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0 OR NOT out MATCHES "${expected}")
    message(FATAL_ERROR "${what}, the check said (exit ${result}):\n${out}")
  endif()
  if(EXISTS "${SCRATCH}.licences")
    message(FATAL_ERROR "${what}, the check wrote the notices all the same")
  endif()
  message("ok: ${what}, the check fails")
endfunction()

# PROGRAM|the first line of the paragraph's Files, as a regular expression|what the failure names
foreach(case
    "orvandel-cli|usr/include/CLI/\\*|/usr/include/CLI/[^\n]*compiled in, but no notice covers it"
    "orvandel-cli|usr/lib/gcc/x86_64-linux-gnu/\\*/libstdc\\+\\+\\.a|/libstdc\\+\\+\\.a[^\n]*linked in, but no notice covers it"
    "orvandel.html|usr/share/emscripten/cache/sysroot/include/\\*|/libc(-optz)?\\.a[^\n]*linked in, but no notice covers it"
    "orvandel.html|usr/share/emscripten/cache/sysroot/lib/wasm32-emscripten/libcompiler_rt\\.a|/libcompiler_rt\\.a[^\n]*linked in, but no notice covers it.*/clang/[^\n]*/include/[^\n]*compiled in, but no notice covers it")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 program)
  list(GET case 1 files)
  list(GET case 2 expected)
  if(NOT programs MATCHES "(^|;)${program}\\|")
    continue()
  endif()
  string(REGEX REPLACE "\nFiles: ${files}\n[^\n]*(\n[^\n]+)*\n" "\n" without "${text}")
  if(without STREQUAL text)
    message(FATAL_ERROR "${COPYRIGHT} has no paragraph for ${files}")
  endif()
  file(WRITE "${SCRATCH}" "${without}")
  expect_failure("${program}, without the paragraph of ${files}" "${PROGRAMS}" "${SCRATCH}" "${expected}")
  math(EXPR ran "${ran}+1")
endforeach()

# The page's notices without musl's name: the page holds musl's code all the same.
foreach(line IN LISTS programs)
  string(REPLACE "|" ";" fields "${line}")
  list(LENGTH fields count)
  if(count LESS 4)
    continue()
  endif()
  list(GET fields 0 program)
  list(GET fields 3 notices)
  file(READ "${notices}" own)
  string(REPLACE "musl libc" "a C library" without "${own}")
  if(without STREQUAL own)
    message(FATAL_ERROR "${notices} does not name musl libc")
  endif()
  file(WRITE "${SCRATCH}.notices" "${without}")
  list(POP_BACK fields)
  list(APPEND fields "${SCRATCH}.notices")
  list(JOIN fields "|" line)
  # Beside the build's own list: the check takes the build's folder from where the list is.
  get_filename_component(beside "${PROGRAMS}" DIRECTORY)
  file(WRITE "${beside}/linked-programs-notices-test.txt" "${line}\n")
  expect_failure("${program}, with notices that do not name musl libc"
                 "${beside}/linked-programs-notices-test.txt"
                 "${COPYRIGHT}" "${program}: [^\n]* does not name musl libc, whose code it holds")
  math(EXPR ran "${ran}+1")
endforeach()

if(ran EQUAL 0)
  message(FATAL_ERROR "no case applies to the programs of ${PROGRAMS}")
endif()
