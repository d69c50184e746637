# JUCE's module headers, parsed once per build instead of in every project object (GCC).
#
# Most of a project object's compile time went into parsing the same JUCE headers again. Each
# part of JUCE (JuceLibrary.cmake) gets its own precompiled header of the modules that the
# project's sources commonly include, so a library that links only the audio part still sees
# no GUI module, and an include of one still fails to compile there. GCC uses a precompiled
# header only when its code model matches, so the executables' own sources are compiled as
# the libraries' are (-fPIC, which links into an executable as well), and every target reuses
# one of the two headers: each is some 150-360 MB, once per build folder.
#
# The header is forced in ahead of a source's own includes, so a source that defines a macro
# before one of its includes (JUCE_GUI_BASICS_INCLUDE_XHEADERS and the like) or is compiled
# with flags of its own, and a target that sets JUCE switches of its own (the plug-in client
# settings), are compiled without it. GCC refuses a header made with other settings; with
# -Winvalid-pch that is a warning, an error where warnings are, instead of a silent slowdown.
#
# GCC 12 raises its known false out-of-bounds alarm (-Warray-bounds in char_traits.h, on
# inlined std::string additions) in a few objects only when the header is precompiled: such a
# source is marked SKIP_PRECOMPILE_HEADERS in its folder's list.
#
# Only JUCE's headers are in it, never the project's: the include check reads each file's own
# includes and is not changed by it.
#
# ccache caches these objects when its sloppiness holds pch_defines and time_macros
# (scripts/build-env): the header comes in through -include, as its manual asks.
option(QM_PCH "Precompile JUCE's module headers (GCC)" ON)

set(QM_PCH_AUDIO_HEADERS
  <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>
  <juce_audio_basics/juce_audio_basics.h> <juce_audio_formats/juce_audio_formats.h>)
set(QM_PCH_GUI_HEADERS ${QM_PCH_AUDIO_HEADERS}
  <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h>
  <juce_audio_processors/juce_audio_processors.h>)

# Every target defined in <dir> and the folders below it.
function(qm_pch_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qm_pch_collect_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Sets <out> to gui, audio or nothing: the widest part of JUCE that <target> reaches, or
# nothing when the target or a library it links sets a JUCE switch of its own (the plug-in
# client's JucePlugin_ settings), which the header was made without.
function(qm_pch_part target out)
  set(queue ${target})
  set(seen "")
  set(part "")
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  while(queue)
    list(POP_FRONT queue current)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL "qm_juce")
      set(part gui)
      continue()
    elseif(current STREQUAL "qm_juce_audio")
      if(NOT part)
        set(part audio)
      endif()
      continue()
    endif()
    get_target_property(more ${current} INTERFACE_COMPILE_DEFINITIONS)
    if(more)
      list(APPEND definitions ${more})
    endif()
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
    get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  foreach(definition IN LISTS definitions)
    if(definition MATCHES "^(JUCE_|JucePlugin_)")
      set(part "")
    endif()
  endforeach()
  set(${out} "${part}" PARENT_SCOPE)
endfunction()

# True when <source> defines a macro before one of its includes: a forced header would
# come in ahead of that definition.
function(qm_pch_defines_first source out)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*(define|include)")
  set(defined FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*define")
      set(defined TRUE)
    elseif(defined)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Gives every C++ target of the tree that links a part of JUCE that part's header. Called
# once at the end of the top-level list, when every target and link is known.
function(qm_precompile_juce_headers)
  if(NOT QM_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  qm_pch_collect_targets("${PROJECT_SOURCE_DIR}" targets)

  # The two donors: an object of nothing but the header, one for each part.
  set(empty "${PROJECT_BINARY_DIR}/pch/empty.cpp")
  file(CONFIGURE OUTPUT "${empty}" CONTENT "// The precompiled header's own object.\n")
  foreach(part audio gui)
    if(part STREQUAL "gui")
      set(juce qm_juce)
      set(headers ${QM_PCH_GUI_HEADERS})
    else()
      set(juce qm_juce_audio)
      set(headers ${QM_PCH_AUDIO_HEADERS})
    endif()
    set(donor qm_pch_${part})
    add_library(${donor} OBJECT "${empty}")
    target_link_libraries(${donor} PRIVATE ${juce})
    target_compile_options(${donor} PRIVATE ${QM_WARNINGS} -Winvalid-pch)
    target_precompile_headers(${donor} PRIVATE ${headers})
  endforeach()

  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^qm_juce(_audio)?$")
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    qm_pch_part(${target} part)
    if(part STREQUAL "")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    set(cxx FALSE)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      set(cxx TRUE)
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${folder}/${source}")
      endif()
      get_source_file_property(options "${source}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(flags "${source}" TARGET_DIRECTORY ${target} COMPILE_FLAGS)
      set(skip FALSE)
      if(options OR flags)
        set(skip TRUE)
      elseif(EXISTS "${source}")
        qm_pch_defines_first("${source}" skip)
      endif()
      if(skip)
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
    if(NOT cxx)
      continue()
    endif()
    target_precompile_headers(${target} REUSE_FROM qm_pch_${part})
    # After CMake's -fPIE, so the last one holds.
    if(type STREQUAL "EXECUTABLE")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fPIC>)
    endif()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
  endforeach()
endfunction()
