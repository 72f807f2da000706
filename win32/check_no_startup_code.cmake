# Fails the build when orvandel.exe's link map holds what only the C runtime's start-up runs:
# static constructors and destructors, the runtime's initialiser tables, thread-local data.
# The program starts without that start-up, so any of them would silently never run.
#   cmake -DLINK_MAP=orvandel.map -P check_no_startup_code.cmake
file(STRINGS "${LINK_MAP}" startupSections REGEX "^ \\.(ctors|dtors|CRT\\$|tls)")
if(startupSections)
  list(JOIN startupSections "\n" listed)
  message(FATAL_ERROR "orvandel.exe links code that needs the C runtime's start-up, which it "
                      "does not have:\n${listed}")
endif()
