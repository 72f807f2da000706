# Checks that a file kept in the tree is what its generator writes: runs GENERATOR with SCRATCH,
# and compares SCRATCH with EXPECTED.
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE result)
get_filename_component(generator ${GENERATOR} NAME)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${generator} failed: ${result}")
endif()
file(SHA256 ${SCRATCH} made)
file(SHA256 ${EXPECTED} kept)
if(NOT made STREQUAL kept)
  message(FATAL_ERROR "${EXPECTED} is not what ${generator} writes; regenerate it")
endif()
