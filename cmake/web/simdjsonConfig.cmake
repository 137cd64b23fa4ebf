# simdjson for the browser build (cmake/Web.cmake): Debian's package has only a
# shared library for the machine, so its single-file source, which
# scripts/web-libs copies from the source package, is compiled here.
if(NOT TARGET simdjson::simdjson)
  add_library(zindle_web_simdjson STATIC ${ZINDLE_WEB_LIBS}/simdjson/simdjson.cpp)
  target_include_directories(zindle_web_simdjson SYSTEM PUBLIC ${ZINDLE_WEB_LIBS}/simdjson)
  # Its own code is not ours to hold to our warnings.
  target_compile_options(zindle_web_simdjson PRIVATE -w)
  add_library(simdjson::simdjson ALIAS zindle_web_simdjson)
endif()
