# Fonts: the theme font paths are answered by the rounded Japanese face from Debian's
# fonts-motoya-l-maruberi package, found in the system's font folders at configure time.
list(TRANSFORM CMAKE_SYSTEM_PREFIX_PATH APPEND "/share/fonts" OUTPUT_VARIABLE velmora_font_roots)
find_file(VELMORA_ROUNDED_FONT NAMES MTLmr3m.ttf
  PATHS ${velmora_font_roots} PATH_SUFFIXES truetype/motoya-l-maruberi truetype NO_DEFAULT_PATH)
if(NOT VELMORA_ROUNDED_FONT)
  message(FATAL_ERROR "The rounded font MTLmr3m.ttf was not found; run scripts/install-deps.sh")
endif()

set(velmora_theme_fonts
  ${VELMORA_CONTENT_OUT}/fonts/KurokaneStd-EB.ttf
  ${VELMORA_CONTENT_OUT}/fonts/RoGSanSrfStd-Bd.ttf
  ${VELMORA_CONTENT_OUT}/fonts/ComicReggaeStd-B.ttf)
set(velmora_font_commands "")
foreach(font ${velmora_theme_fonts})
  list(APPEND velmora_font_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
       ${VELMORA_ROUNDED_FONT} ${font})
endforeach()
add_custom_command(OUTPUT ${velmora_theme_fonts}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_CONTENT_OUT}/fonts
  ${velmora_font_commands}
  DEPENDS ${VELMORA_ROUNDED_FONT}
  COMMENT "Copying the theme fonts"
  VERBATIM)
add_custom_target(velmora_fonts DEPENDS ${velmora_theme_fonts})
list(APPEND VELMORA_CONTENT_TARGETS velmora_fonts)
