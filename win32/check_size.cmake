# Fails the build when orvandel.exe is larger than LIMIT bytes, and removes it, so that the next
# build links it again and fails again rather than finding it up to date.
#   cmake -DEXECUTABLE=orvandel.exe -DLIMIT=32768 -P check_size.cmake
file(SIZE "${EXECUTABLE}" size)
if(size GREATER LIMIT)
  file(REMOVE "${EXECUTABLE}")
  message(FATAL_ERROR "${EXECUTABLE} is ${size} bytes, more than its limit of ${LIMIT}")
endif()
