# JUCE's modules, compiled once into qm_juce. Every library, deliverable and test links it
# and receives JUCE's include paths and settings from it, so no target recompiles JUCE.
#
# Debian ships JUCE without its bundled codecs and image libraries, so they come from
# pkg-config. VST3 hosting is compiled in because the plug-in tests host the built bundle
# through JUCE; the plug-in wrapper then takes the SDK's definitions from here.

pkg_check_modules(QM_JUCE_SYSTEM REQUIRED IMPORTED_TARGET
  flac ogg vorbis vorbisenc vorbisfile libpng libjpeg zlib)

add_library(qm_juce STATIC)

target_link_libraries(qm_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_devices
    juce::juce_audio_utils
    juce::juce_dsp
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_opengl
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::QM_JUCE_SYSTEM)

target_compile_definitions(qm_juce
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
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

# Re-export what the module targets gave qm_juce privately: include paths, the module
# availability macros and the system libraries (not the module targets themselves, which
# would add JUCE's sources to every consumer).
target_include_directories(qm_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:qm_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(qm_juce INTERFACE
  $<TARGET_PROPERTY:qm_juce,COMPILE_DEFINITIONS>)
find_package(Threads REQUIRED)
target_link_libraries(qm_juce INTERFACE
  juce::pkgconfig_juce_audio_devices_LINUX_DEPS
  juce::pkgconfig_juce_graphics_LINUX_DEPS
  GL rt dl Threads::Threads)

set_target_properties(qm_juce PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  VISIBILITY_INLINES_HIDDEN ON
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden)
