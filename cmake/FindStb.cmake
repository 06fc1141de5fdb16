# Finds the stb single-file libraries (stb_image.h, stb_image_write.h, stb_truetype.h).
# Debian and Ubuntu's libstb-dev put them in <prefix>/include/stb; set Stb_INCLUDE_DIR (or
# CMAKE_PREFIX_PATH) for another place. Defines Stb_FOUND, Stb_INCLUDE_DIR and the target Stb::stb.
find_path(Stb_INCLUDE_DIR
  NAMES stb_image.h
  PATH_SUFFIXES stb
  HINTS /usr/include/stb
  DOC "Folder holding stb_image.h, stb_image_write.h and stb_truetype.h")
if(Stb_INCLUDE_DIR)
  foreach(header stb_image_write.h stb_truetype.h)
    if(NOT EXISTS ${Stb_INCLUDE_DIR}/${header})
      message(SEND_ERROR "${Stb_INCLUDE_DIR} has stb_image.h but no ${header}")
    endif()
  endforeach()
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Stb REQUIRED_VARS Stb_INCLUDE_DIR)
mark_as_advanced(Stb_INCLUDE_DIR)
if(Stb_FOUND AND NOT TARGET Stb::stb)
  add_library(Stb::stb INTERFACE IMPORTED)
  set_target_properties(Stb::stb PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${Stb_INCLUDE_DIR})
endif()
