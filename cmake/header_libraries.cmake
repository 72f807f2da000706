# CLI11 and nlohmann-json, header-only, as the imported targets CLI11::CLI11 and
# nlohmann_json::nlohmann_json.
include_guard(GLOBAL)
if(CMAKE_CROSSCOMPILING)
  # CLI11 and nlohmann-json are header-only; a cross build (Windows, wasm) takes them from the
  # build machine's Debian packages, through links to their two folders alone, never the rest of
  # its headers.
  set(ORVANDEL_HOST_INCLUDE /usr/include CACHE PATH "Where the build machine's CLI and nlohmann headers are")
  set(hostHeaders ${CMAKE_CURRENT_BINARY_DIR}/host-headers)
  foreach(folder CLI nlohmann)
    if(NOT EXISTS ${ORVANDEL_HOST_INCLUDE}/${folder})
      message(FATAL_ERROR "${ORVANDEL_HOST_INCLUDE}/${folder} is missing (libcli11-dev, nlohmann-json3-dev)")
    endif()
    file(MAKE_DIRECTORY ${hostHeaders})
    file(CREATE_LINK ${ORVANDEL_HOST_INCLUDE}/${folder} ${hostHeaders}/${folder} SYMBOLIC)
  endforeach()
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${hostHeaders})
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${hostHeaders})
else()
  find_package(CLI11 REQUIRED)
  find_package(nlohmann_json 3.2 REQUIRED)
endif()
