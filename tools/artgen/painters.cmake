# The painters of the embedded artwork: artgen runs them at build time, and
# the web edition runs them in the page (a visit downloads the painters, not
# the pictures they paint). Both include this list.
set(ARTGEN_PAINTER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/canvas.cpp ${CMAKE_CURRENT_LIST_DIR}/shapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyphs.cpp ${CMAKE_CURRENT_LIST_DIR}/lettering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lamp_cells.cpp ${CMAKE_CURRENT_LIST_DIR}/title.cpp
  ${CMAKE_CURRENT_LIST_DIR}/end_picture.cpp ${CMAKE_CURRENT_LIST_DIR}/scroller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dot_mask.cpp)
