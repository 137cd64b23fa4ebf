# Debian's nlohmann/json headers for the browser build (cmake/Web.cmake).
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ZINDLE_WEB_INCLUDE}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${ZINDLE_WEB_INCLUDE})
endif()
