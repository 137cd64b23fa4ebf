# The game as a web page: web/index.html with index.js, index.wasm and
# index.data (the font, the materials, the art and the sounds) beside it.
# Any static file server can serve the folder.
set(page_dir ${CMAKE_BINARY_DIR}/web)
set(shell ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html)
set_target_properties(zindle PROPERTIES OUTPUT_NAME index SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${page_dir})
set(resources
  ${PROJECT_SOURCE_DIR}/resources/Fonts@/share/zindle/Fonts
  ${PROJECT_SOURCE_DIR}/resources/Materials@/share/zindle/Materials
  ${ZINDLE_WEB_RESOURCES}/Art@/share/zindle/Art
  ${ZINDLE_WEB_RESOURCES}/Sounds@/share/zindle/Sounds)
foreach(resource IN LISTS resources)
  target_link_options(zindle PRIVATE "SHELL:--preload-file ${resource}")
endforeach()
target_link_options(zindle PRIVATE
  --shell-file ${shell}
  # Debian's emscripten fails minifying the page; it is small anyway.
  -sMINIFY_HTML=0
  -sENVIRONMENT=web
  -sMIN_WEBGL_VERSION=2
  -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  --js-library ${CMAKE_CURRENT_SOURCE_DIR}/web/library.js
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=zindle_sdl_helpers)
# The packed files change without the link seeing it.
file(GLOB_RECURSE packed CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/Materials/*
  ${ZINDLE_WEB_RESOURCES}/Art/* ${ZINDLE_WEB_RESOURCES}/Sounds/*)
set_property(TARGET zindle APPEND PROPERTY LINK_DEPENDS ${shell} ${CMAKE_CURRENT_SOURCE_DIR}/web/library.js ${packed}
  ${PROJECT_SOURCE_DIR}/resources/Fonts/Fredoka-Medium.ttf)
# A host serves these files to phones, gzipped where the browser asks: the
# .gz beside each is made once here, not by the host as it serves.
find_program(GZIP gzip REQUIRED)
add_custom_command(TARGET zindle POST_BUILD
  COMMAND ${GZIP} -9 -n -k -f index.html index.js index.wasm index.data
  WORKING_DIRECTORY ${page_dir}
  VERBATIM)
