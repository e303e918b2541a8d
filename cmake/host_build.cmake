# What a cross build (the web and Windows editions) takes from a native build
# folder, INTRO_HOST_BUILD, because it must run on the building machine: the
# artwork painter's output, the icons and floop.xm. The painted artwork
# becomes part of intro_core as in a native build, except on the web.
set(INTRO_HOST_BUILD "" CACHE PATH "native build folder holding generated/ and floop.xm")
set(HOST_ASSETS ${INTRO_HOST_BUILD}/generated/assets/embedded_assets.cpp)
set(HOST_MODULE ${INTRO_HOST_BUILD}/floop.xm)
set(HOST_ICONS ${INTRO_HOST_BUILD}/generated/icons)

# Stops the configuration, naming the first of the given files that is missing.
function(intro_require_host_files)
  foreach(needed ${ARGN})
    if(NOT EXISTS ${needed})
      message(FATAL_ERROR "INTRO_HOST_BUILD must name a native build with the artwork, the icons "
                          "and floop.xm built (targets embedded_assets, desktop_icons and "
                          "floop_xm): ${needed} is missing")
    endif()
  endforeach()
endfunction()

# The web edition paints the artwork in the page instead (it sets
# INTRO_ARTWORK_PAINTED before this file) and takes only the painter.
if(INTRO_ARTWORK_PAINTED)
  intro_require_host_files(${HOST_MODULE})
else()
  intro_require_host_files(${HOST_ASSETS} ${HOST_MODULE})
  target_sources(intro_core PRIVATE ${HOST_ASSETS})
  target_include_directories(intro_core PUBLIC ${INTRO_HOST_BUILD}/generated)
endif()
