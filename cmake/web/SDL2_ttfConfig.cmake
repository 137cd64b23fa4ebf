# SDL2_ttf from the web libraries (cmake/Web.cmake), which has only a static
# build: the name the modules link is given to it.
include(${ZINDLE_WEB_LIBS}/lib/cmake/SDL2_ttf/SDL2_ttfConfig.cmake)
if(NOT TARGET SDL2_ttf::SDL2_ttf)
  add_library(SDL2_ttf::SDL2_ttf INTERFACE IMPORTED GLOBAL)
  set_target_properties(SDL2_ttf::SDL2_ttf PROPERTIES INTERFACE_LINK_LIBRARIES SDL2_ttf::SDL2_ttf-static)
endif()
