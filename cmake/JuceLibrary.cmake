# JUCE's modules, compiled once into two libraries that every library, deliverable and test
# links, receiving JUCE's include paths and settings from them, so no target recompiles JUCE:
#
#   qm_juce_audio  core, events, data structures, audio basics, audio formats, dsp
#   qm_juce        the GUI part over it: graphics, GUI, OpenGL, audio processors, audio
#                  devices, audio utilities and the plug-in client wrappers' headers
#
# Each part offers its modules' headers through a folder of its own holding links to just
# those modules, so a library that links only qm_juce_audio (DSP, capture, chain) fails to
# compile an include of a GUI module instead of silently depending on it.
#
# Debian ships JUCE without its bundled codecs and image libraries, so they come from
# pkg-config. VST3 hosting is compiled in because the plug-in tests host the built bundle
# through JUCE; the plug-in wrapper then takes the SDK's definitions from here. JUCE's own
# Linux web stream speaks plain HTTP only, so web requests go through Debian's libcurl.

pkg_check_modules(QM_JUCE_SYSTEM REQUIRED IMPORTED_TARGET
  flac ogg vorbis vorbisenc vorbisfile libpng libjpeg zlib libcurl)
find_package(Threads REQUIRED)

set(QM_JUCE_AUDIO_MODULES
  juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats juce_dsp)
set(QM_JUCE_GUI_MODULES
  juce_graphics juce_gui_basics juce_gui_extra juce_opengl
  juce_audio_processors juce_audio_devices juce_audio_utils)
set(qm_juce_modules ${QM_JUCE_AUDIO_MODULES} ${QM_JUCE_GUI_MODULES})

# qm_juce_part(<target> MODULES <modules>... [HEADERS_ONLY <modules>...])
# A static library of the given modules' sources. Their settings and system libraries pass
# on to its users; their headers reach users only through the part's own module folder.
# HEADERS_ONLY modules are offered in the folder without being compiled here.
function(qm_juce_part target)
  cmake_parse_arguments(ARG "" "" "MODULES;HEADERS_ONLY" ${ARGN})
  add_library(${target} STATIC)
  set(folder "${PROJECT_BINARY_DIR}/juce_modules/${target}")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  foreach(module IN LISTS ARG_MODULES ARG_HEADERS_ONLY)
    get_target_property(base juce_core INTERFACE_JUCE_MODULE_PATH)
    file(CREATE_LINK "${base}/${module}" "${folder}/${module}" SYMBOLIC)
  endforeach()
  foreach(module IN LISTS ARG_MODULES)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    get_target_property(definitions ${module} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(links ${module} INTERFACE_LINK_LIBRARIES)
    target_sources(${target} PRIVATE ${sources})
    target_compile_definitions(${target} PUBLIC ${definitions})
    # The modules' own folder is for compiling JUCE only.
    target_include_directories(${target} PRIVATE ${includes})
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^juce::" "" name "${link}")
      # Other modules come from their own part, not as a second copy of their sources.
      if(NOT name IN_LIST qm_juce_modules)
        target_link_libraries(${target} PUBLIC ${link})
      endif()
    endforeach()
  endforeach()
  target_include_directories(${target} SYSTEM INTERFACE "${folder}")
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
endfunction()

qm_juce_part(qm_juce_audio MODULES ${QM_JUCE_AUDIO_MODULES})
target_link_libraries(qm_juce_audio
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::QM_JUCE_SYSTEM
    rt dl Threads::Threads)
target_compile_definitions(qm_juce_audio
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

qm_juce_part(qm_juce MODULES ${QM_JUCE_GUI_MODULES} HEADERS_ONLY juce_audio_plugin_client)
target_link_libraries(qm_juce PUBLIC qm_juce_audio GL)
