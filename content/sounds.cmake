# The game's sounds: tools/soundgen synthesises each one as WAV, lame encodes it to
# ${VELMORA_CONTENT_OUT}/sounds/<name>.mp3. A sound is rebuilt only when soundgen changes.
find_program(VELMORA_LAME lame REQUIRED)

set(velmora_sound_names
  bgm/title bgm/main bgm/lab bgm/house
  se/01 se/02 se/03 se/04 se/05 se/06 se/07 se/08 se/09 se/10 se/camera
  jingle/j-27 jingle/aa jingle/aaaa jingle/d_iihi jingle/d_ofu jingle/gyaaaa_d jingle/gyaaaa_e
  jingle/hau jingle/uu jingle/cat2 jingle/cat3 jingle/cat6 jingle/cat7)

set(velmora_sound_files "")
foreach(name ${velmora_sound_names})
  set(wav ${CMAKE_BINARY_DIR}/soundgen/${name}.wav)
  set(mp3 ${VELMORA_CONTENT_OUT}/sounds/${name}.mp3)
  get_filename_component(wav_dir ${wav} DIRECTORY)
  get_filename_component(mp3_dir ${mp3} DIRECTORY)
  add_custom_command(OUTPUT ${mp3}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${wav_dir} ${mp3_dir}
    COMMAND $<TARGET_FILE:soundgen> ${name} ${wav}
    COMMAND ${VELMORA_LAME} --quiet --noreplaygain -b 128 ${wav} ${mp3}
    DEPENDS soundgen
    COMMENT "Synthesising sounds/${name}.mp3"
    VERBATIM)
  list(APPEND velmora_sound_files ${mp3})
endforeach()

add_custom_target(content_sounds DEPENDS ${velmora_sound_files})
list(APPEND VELMORA_CONTENT_TARGETS content_sounds)
