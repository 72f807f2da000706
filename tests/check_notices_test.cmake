# The notice check must fail, naming the code, when packaging/copyright loses a paragraph:
# CLI11's (headers only) and the GCC runtime's (archives linked in).
#   cmake -DPROGRAMS=... -DCOPYRIGHT=... -DCHECK=... -DSCRATCH=... -P check_notices_test.cmake
file(READ "${COPYRIGHT}" text)
foreach(case "usr/include/CLI/\\*;/usr/include/CLI/" "usr/lib/gcc/x86_64-linux-gnu/\\*/libstdc\\+\\+\\.a;/libstdc\\+\\+\\.a")
  list(GET case 0 files)
  list(GET case 1 expected)
  string(REGEX REPLACE "\nFiles: ${files}\n[^\n]*(\n[^\n]+)*\n" "\n" without "${text}")
  if(without STREQUAL text)
    message(FATAL_ERROR "${COPYRIGHT} has no paragraph for ${files}")
  endif()
  file(WRITE "${SCRATCH}" "${without}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAMS=${PROGRAMS} -DCOPYRIGHT=${SCRATCH} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0 OR NOT out MATCHES "${expected}[^\n]*no notice covers it")
    message(FATAL_ERROR "without the paragraph of ${files}, the check said (exit ${result}):\n${out}")
  endif()
  message("ok: without the paragraph of ${files}, the check fails")
endforeach()
