# Read by cpack for each package it makes. The install rules run in a
# CMake of their own there, so the binary's folder travels in the environment.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{ZINDLE_PACKAGE_BINDIR} games)
else()
  unset(ENV{ZINDLE_PACKAGE_BINDIR})
endif()
