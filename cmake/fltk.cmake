# FLTK 1.3 as the interface library `fltk`, for the Linux program and the benchmarks' floors.
# Debian's FLTK CMake package wants fluid installed, so the library is found through
# fltk-config, which libfltk1.3-dev ships.
include_guard(GLOBAL)
find_program(FLTK_CONFIG fltk-config REQUIRED)
execute_process(COMMAND ${FLTK_CONFIG} --includedir OUTPUT_VARIABLE FLTK_INCLUDE_DIR
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${FLTK_CONFIG} --ldflags OUTPUT_VARIABLE FLTK_LDFLAGS
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(FLTK_LDFLAGS UNIX_COMMAND "${FLTK_LDFLAGS}")
add_library(fltk INTERFACE)
target_include_directories(fltk SYSTEM INTERFACE ${FLTK_INCLUDE_DIR})
target_link_libraries(fltk INTERFACE ${FLTK_LDFLAGS})
