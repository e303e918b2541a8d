# artgen must paint the very same bytes on every run (the build embeds them),
# and write every asset as a PNG of the right size; the desktop icon too, the
# same as for the build.
# Arguments: ARTGEN (the program), EMBEDDED (the source the build generated),
# ICONS (the icons the build cut), WORK (a scratch folder).
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${ARTGEN} --cpp ${WORK}/again.cpp --png ${WORK}/png --icons ${WORK}/icons
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "artgen failed with status ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EMBEDDED} ${WORK}/again.cpp
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "artgen painted different bytes than for the build")
endif()

# name, then width and height as the PNG header stores them (big-endian hex)
set(pictures
    scroller:00000200:00000180 end:00000200:00000180 title:00000200:00000180
    title_tinted:00000200:00000180 dot_mask:00000200:00000180
    lit_cell:00000005:00000005 unlit_cell:00000005:00000005 font:0000015e:00000005
    16x16/tarvex2001:00000010:00000010 32x32/tarvex2001:00000020:00000020
    48x48/tarvex2001:00000030:00000030 64x64/tarvex2001:00000040:00000040
    128x128/tarvex2001:00000080:00000080 256x256/tarvex2001:00000100:00000100
    192x192/tarvex2001:000000c0:000000c0 512x512/tarvex2001:00000200:00000200)
foreach(picture ${pictures})
  string(REPLACE ":" ";" fields "${picture}")
  list(GET fields 0 name)
  list(GET fields 1 width)
  list(GET fields 2 height)
  if(name MATCHES "/")
    set(png ${WORK}/icons/${name}.png)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${png} ${ICONS}/${name}.png
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      message(FATAL_ERROR "the icon ${name} differs from the build's")
    endif()
  else()
    set(png ${WORK}/png/${name}.png)
  endif()
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "no ${name}.png")
  endif()
  file(READ ${png} signature LIMIT 8 HEX)
  file(READ ${png} size OFFSET 16 LIMIT 8 HEX)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT size STREQUAL "${width}${height}")
    message(FATAL_ERROR "${name}.png: signature ${signature}, size ${size}")
  endif()
endforeach()
