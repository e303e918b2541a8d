# Run by CPack before it builds the Debian package, on the installed files:
# the package's section is games, and Debian keeps the programs of a package
# in that section in /usr/games (in every user's PATH there), the tools
# that come with the intro as well. The music stays where the intro finds it
# from there, ../share/tarvex2001.
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
foreach(program tarvex2001 xm2wav introcapture)
  if(NOT EXISTS ${staged}/bin/${program})
    message(FATAL_ERROR "no ${staged}/bin/${program} to move into games/")
  endif()
  file(MAKE_DIRECTORY ${staged}/games)
  file(RENAME ${staged}/bin/${program} ${staged}/games/${program})
endforeach()
file(GLOB left ${staged}/bin/*)
if(NOT left)
  file(REMOVE_RECURSE ${staged}/bin)
endif()
