# What orvandel.exe and orvandel-cli.exe have alike as Windows executables: their icon, their
# resources' include path, static linking and the system version they need.

# The icon, drawn for every size that Explorer, the task bar and the title bar ask for from the
# drawing the Linux program shows (packaging/orvandel.svg): the small sizes as bitmaps, which
# every reader of icons takes, and 256 pixels as a PNG, which Windows reads since Vista and which
# is a tenth of that bitmap. Neither tool writes a time stamp, so the same drawing makes the same
# file.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(iconFolder ${PROJECT_BINARY_DIR}/icon)
set(iconPngs)
foreach(size 16 20 24 32 40 48 64 256)
  set(png ${iconFolder}/orvandel-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${iconFolder}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
            ${PROJECT_SOURCE_DIR}/packaging/orvandel.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/orvandel.svg VERBATIM)
  list(APPEND iconPngs ${png})
endforeach()
set(iconBitmaps ${iconPngs})
list(FILTER iconBitmaps EXCLUDE REGEX "-256[.]png$")
add_custom_command(OUTPUT ${iconFolder}/orvandel.ico
  COMMAND ${ICOTOOL} --create -o ${iconFolder}/orvandel.ico ${iconBitmaps}
          --raw=${iconFolder}/orvandel-256.png
  DEPENDS ${iconPngs} VERBATIM)
add_custom_target(orvandel_icon DEPENDS ${iconFolder}/orvandel.ico)

# `target`, built from `resources` (its .rc, which names the icon and the manifest `manifest`):
# linked statically, so that it needs only the DLLs Windows ships, and stripped. It uses Windows
# Vista's calls and later ones (the history's file identity, the DPI calls), so it says that it
# needs 6.0 or later.
function(orvandel_windows_executable target resources manifest)
  enable_language(RC)
  target_sources(${target} PRIVATE ${resources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${iconFolder})
  target_link_options(${target} PRIVATE -static -s -Wl,--major-subsystem-version,6
                      -Wl,--minor-subsystem-version,0 -Wl,--major-os-version,6
                      -Wl,--minor-os-version,0)
  add_dependencies(${target} orvandel_icon)
  set_property(SOURCE ${resources} APPEND PROPERTY OBJECT_DEPENDS ${iconFolder}/orvandel.ico
               ${manifest})
endfunction()
