# Pictures and atlases: tools/artgen draws them all into ${VELMORA_CONTENT_OUT}. The stamp and the
# manifest are the declared outputs, so the pictures are redrawn only when the generator changes.
# The large plain pictures are written in their compact form; ${VELMORA_CONTENT_OUT}-reference
# receives them as drawn, for the tests that compare the two on screen (it is no part of the content).
list(TRANSFORM CMAKE_SYSTEM_PREFIX_PATH APPEND "/share/fonts" OUTPUT_VARIABLE velmora_font_roots)
find_file(VELMORA_ROUNDED_FONT NAMES MTLmr3m.ttf
  PATHS ${velmora_font_roots} PATH_SUFFIXES truetype/motoya-l-maruberi truetype NO_DEFAULT_PATH)

add_custom_command(OUTPUT ${VELMORA_CONTENT_OUT}/art.stamp ${VELMORA_CONTENT_OUT}/art-manifest.txt
    ${VELMORA_CONTENT_OUT}/contact-sheet.png ${VELMORA_CONTENT_OUT}/contact-sheet-small.png
  COMMAND $<TARGET_FILE:velmora_artgen> ${VELMORA_CONTENT_OUT} ${VELMORA_ROUNDED_FONT}
    ${VELMORA_CONTENT_OUT}-reference
  COMMAND ${CMAKE_COMMAND} -E touch ${VELMORA_CONTENT_OUT}/art.stamp
  DEPENDS velmora_artgen ${VELMORA_ROUNDED_FONT}
  COMMENT "Drawing the pictures and atlases"
  VERBATIM)
add_custom_target(velmora_art DEPENDS ${VELMORA_CONTENT_OUT}/art.stamp)
list(APPEND VELMORA_CONTENT_TARGETS velmora_art)
