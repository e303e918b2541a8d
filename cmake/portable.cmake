# The release's Linux archive (INTRO_PORTABLE): programs that start on a
# default desktop of an older distribution than the build machine's. SDL and
# libpng are linked in (see where they are found), the C++ runtime too, and
# only libraries a desktop has stay outside; the few that SDL needs beyond
# those travel in the archive's lib/, which the intro searches first.
add_library(intro_portable_glibc OBJECT ${CMAKE_SOURCE_DIR}/cmake/portable_glibc.c)
foreach(program intro xm2wav introcapture)
  target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
  target_link_libraries(${program} PRIVATE intro_portable_glibc)
endforeach()
set_target_properties(intro PROPERTIES BUILD_RPATH "\$ORIGIN/../lib")
