# SDL2_mixer from the web libraries (cmake/Web.cmake), which has only a static
# build: the name the modules link is given to it.
include(${ZINDLE_WEB_LIBS}/lib/cmake/SDL2_mixer/SDL2_mixerConfig.cmake)
if(NOT TARGET SDL2_mixer::SDL2_mixer)
  add_library(SDL2_mixer::SDL2_mixer INTERFACE IMPORTED GLOBAL)
  set_target_properties(SDL2_mixer::SDL2_mixer PROPERTIES INTERFACE_LINK_LIBRARIES SDL2_mixer::SDL2_mixer-static)
endif()
