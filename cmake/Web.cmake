# The browser build (emcmake cmake -DZINDLE_WEB_LIBS=... -DZINDLE_WEB_RESOURCES=...):
# the same modules compiled to WebAssembly and drawn with WebGL 2.
#
# SDL2, FreeType, SDL2_ttf and SDL2_mixer come from ZINDLE_WEB_LIBS, which
# scripts/web-libs builds from Debian's source packages. The header-only
# libraries are Debian's own headers, reached through an include folder of
# their own: /usr/include as a whole would put the machine's C library in
# front of the browser's. The art and the sounds are made by the native
# generators (a native build tree's share/zindle, ZINDLE_WEB_RESOURCES) and
# packed into the page's data file with the font and the materials.

set(ZINDLE_WEB_LIBS "" CACHE PATH "The web libraries' folder, as scripts/web-libs prints it")
set(ZINDLE_WEB_RESOURCES "" CACHE PATH "A native build's share/zindle, with the generated art and sounds")
if(NOT EXISTS "${ZINDLE_WEB_LIBS}/done")
  message(FATAL_ERROR "  ZINDLE_WEB_LIBS (${ZINDLE_WEB_LIBS}) holds no web libraries: scripts/web-libs builds them and prints the folder")
endif()
if(NOT IS_DIRECTORY "${ZINDLE_WEB_RESOURCES}/Art" OR NOT IS_DIRECTORY "${ZINDLE_WEB_RESOURCES}/Sounds")
  message(FATAL_ERROR "  ZINDLE_WEB_RESOURCES (${ZINDLE_WEB_RESOURCES}) has no generated Art/ and Sounds/: build a native tree first")
endif()

# No tests, benchmarks, tools or installed package in the browser build.
set(ZINDLE_TESTS OFF CACHE BOOL "" FORCE)

# nlohmann/json and tinygltf report bad files by throwing.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

set(SDL2_DIR ${ZINDLE_WEB_LIBS}/lib/cmake/SDL2 CACHE PATH "" FORCE)
set(SDL2_ttf_DIR ${PROJECT_SOURCE_DIR}/cmake/web CACHE PATH "" FORCE)
set(SDL2_mixer_DIR ${PROJECT_SOURCE_DIR}/cmake/web CACHE PATH "" FORCE)
set(freetype_DIR ${ZINDLE_WEB_LIBS}/lib/cmake/freetype CACHE PATH "" FORCE)
list(APPEND CMAKE_FIND_ROOT_PATH ${ZINDLE_WEB_LIBS})

set(ZINDLE_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${ZINDLE_WEB_INCLUDE})
foreach(header nlohmann glm tiny_gltf.h stb)
  if(NOT EXISTS /usr/include/${header})
    message(FATAL_ERROR "  /usr/include/${header} is missing: scripts/setup.sh installs the -dev packages")
  endif()
  file(CREATE_LINK /usr/include/${header} ${ZINDLE_WEB_INCLUDE}/${header} SYMBOLIC)
endforeach()

# The header-only packages, as the modules find them on the desktop.
foreach(package nlohmann_json glm simdjson)
  set(${package}_DIR ${PROJECT_SOURCE_DIR}/cmake/web CACHE PATH "" FORCE)
endforeach()
# Debian's libstb is built for the machine: the PNG writer is compiled here.
file(WRITE ${CMAKE_BINARY_DIR}/web-stb.c "#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n")
add_library(zindle_web_stb STATIC ${CMAKE_BINARY_DIR}/web-stb.c)
target_include_directories(zindle_web_stb SYSTEM PUBLIC ${ZINDLE_WEB_INCLUDE}/stb)
target_compile_options(zindle_web_stb PRIVATE -w)
add_library(PkgConfig::STB ALIAS zindle_web_stb)

# The page's files are packed at this path of its virtual file system.
set(ZINDLE_RESOURCE_DIR /share/zindle)
