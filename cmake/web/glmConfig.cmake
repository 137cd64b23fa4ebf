# Debian's glm headers for the browser build (cmake/Web.cmake).
if(NOT TARGET glm::glm)
  add_library(glm::glm INTERFACE IMPORTED GLOBAL)
  set_target_properties(glm::glm PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ZINDLE_WEB_INCLUDE}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${ZINDLE_WEB_INCLUDE})
endif()
