# Helpers that give every library, test executable and benchmark the same shape.

set(QM_SOURCE_ROOT "${PROJECT_SOURCE_DIR}/src")
set(QM_FIXTURES_DIR "${PROJECT_SOURCE_DIR}/../shared/fixtures" CACHE PATH "Shared test fixtures")

# Project code builds with warnings as errors; JUCE's and the system's headers come in as
# system headers, so their warnings stay out of it. The sanitizer and fuzzing builds only
# show theirs: their instrumentation adds warnings of its own (GCC's about fences under
# ThreadSanitizer) that say nothing about the code.
option(QM_WERROR "Treat warnings in project code as errors" ON)
set(QM_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
if(QM_WERROR AND QM_SANITIZE STREQUAL "" AND NOT QM_FUZZ)
  list(APPEND QM_WARNINGS -Werror)
endif()

# qm_add_library(<name> [DIR <dir>] [LINK <targets>...] [EXCLUDE <files>...])
# One static library from the .cpp files of one folder (not its sub-folders, which are
# libraries of their own). Headers are included as "subsystem/File.h" from src/. EXCLUDE
# names sources of the folder that this configuration leaves out.
function(qm_add_library name)
  cmake_parse_arguments(ARG "" "DIR" "LINK;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${ARG_DIR}/${file}")
  endforeach()
  file(GLOB headers CONFIGURE_DEPENDS "${ARG_DIR}/*.h")
  if(NOT sources)
    # A subsystem whose code is still only headers.
    add_library(${name} INTERFACE ${headers})
    target_include_directories(${name} INTERFACE "${QM_SOURCE_ROOT}")
    if(ARG_LINK)
      target_link_libraries(${name} INTERFACE ${ARG_LINK})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC "${QM_SOURCE_ROOT}")
  target_compile_options(${name} PRIVATE ${QM_WARNINGS})
  if(ARG_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
endfunction()

# qm_add_test_suite(<name> [DIR <dir>] LINK <targets>... [ADDRESS <suites>...] [THREAD <suites>...])
# One GoogleTest executable per library, from the .cpp files of its folder. ADDRESS and THREAD
# name, whole, the GoogleTest suites that the AddressSanitizer+UBSan run and the
# ThreadSanitizer run select: one label each, asan, tsan or asan+tsan (one word, since
# gtest_discover_tests flattens a list of labels), which the runs select with -L asan and
# -L tsan. A suite or test named as a real-time, loader or concurrency test must be given at
# least one sanitizer run, so that none drops out of them unnoticed.
function(qm_add_test_suite name)
  cmake_parse_arguments(ARG "" "DIR" "LINK;SOURCES;ADDRESS;THREAD" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  if(NOT sources)
    # A folder whose tests have not been written yet: the suite appears with its first file.
    return()
  endif()
  # A sanitizer build runs only the suites its mark names, so it compiles only the files that
  # name them and the files that declare no test (fixtures, helpers); the rest would be built
  # and never run. scripts/test checks that the sanitizer tree lists the same marked tests as
  # the release tree.
  if(QM_SANITIZE STREQUAL "address")
    set(marked ${ARG_ADDRESS})
  elseif(QM_SANITIZE STREQUAL "thread")
    set(marked ${ARG_THREAD})
  else()
    set(marked "")
  endif()
  set(built ${sources} ${ARG_SOURCES})
  if(marked)
    set(built "")
    list(JOIN marked "|" alternatives)
    foreach(source IN LISTS sources ARG_SOURCES)
      file(STRINGS "${source}" declared REGEX "^[ \t]*(TYPED_)?TEST(_F|_P)?[ \t]*\\(")
      file(STRINGS "${source}" naming REGEX "(^|[^A-Za-z0-9_])(${alternatives})([^A-Za-z0-9_]|$)")
      if(NOT declared OR naming)
        list(APPEND built "${source}")
      endif()
    endforeach()
  endif()
  add_executable(${name} ${built})
  set_property(GLOBAL APPEND PROPERTY QM_TEST_TARGETS ${name})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} qm_testkit GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${QM_WARNINGS})

  foreach(source IN LISTS sources ARG_SOURCES)
    file(STRINGS "${source}" declarations
      REGEX "^TEST(_F|_P)? *\\( *[A-Za-z0-9_]*(RealTime|Loader|Concurrency)|^TEST(_F|_P)? *\\( *[A-Za-z0-9_]+ *, *[A-Za-z0-9_]*(RealTime|Loader|Concurrency)")
    foreach(declaration IN LISTS declarations)
      string(REGEX REPLACE "^TEST(_F|_P)? *\\( *([A-Za-z0-9_]+).*" "\\2" suite "${declaration}")
      if(NOT suite IN_LIST ARG_ADDRESS AND NOT suite IN_LIST ARG_THREAD)
        message(FATAL_ERROR "${name}: the test suite ${suite} runs under no sanitizer; name it after ADDRESS or THREAD in qm_add_test_suite")
      endif()
    endforeach()
  endforeach()

  # Groups by the runs that select them: both, AddressSanitizer only, ThreadSanitizer only.
  set(both "")
  set(addressOnly "")
  set(threadOnly "")
  foreach(suite IN LISTS ARG_ADDRESS)
    if(suite IN_LIST ARG_THREAD)
      list(APPEND both ${suite})
    else()
      list(APPEND addressOnly ${suite})
    endif()
  endforeach()
  foreach(suite IN LISTS ARG_THREAD)
    if(NOT suite IN_LIST ARG_ADDRESS)
      list(APPEND threadOnly ${suite})
    endif()
  endforeach()
  # The sanitizer builds build only the executables their label selects (qm_tests_asan,
  # qm_tests_tsan in tests/CMakeLists.txt), so the same marks choose what is built and run.
  if(ARG_ADDRESS)
    set_property(GLOBAL APPEND PROPERTY QM_ASAN_TEST_TARGETS ${name})
  endif()
  if(ARG_THREAD)
    set_property(GLOBAL APPEND PROPERTY QM_TSAN_TEST_TARGETS ${name})
  endif()

  set(common DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY "${PROJECT_BINARY_DIR}")
  # Every test runs with its home in the build folder, so a processor that makes its user
  # folders (devices, settings) never writes into the real home; tests that need a fresh
  # home of their own still make one. The factory folder is an empty one of the build's, so
  # a factory folder installed on the machine changes no result; tests that need factory
  # data name their own.
  file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/test-home" "${PROJECT_BINARY_DIR}/test-home/no-factory")
  set(home ENVIRONMENT "HOME=${PROJECT_BINARY_DIR}/test-home"
    ENVIRONMENT_MODIFICATION "QUILLMOOR_FACTORY_DIR=set:${PROJECT_BINARY_DIR}/test-home/no-factory")
  set(everySanitized "")
  foreach(group both addressOnly threadOnly)
    if(NOT ${group})
      continue()
    endif()
    # Plain and parameterised (Instance/Suite) tests of each suite.
    set(filter "")
    foreach(suite IN LISTS ${group})
      list(APPEND filter "${suite}.*" "*/${suite}.*")
    endforeach()
    list(APPEND everySanitized ${filter})
    list(JOIN filter ":" filter)
    if(group STREQUAL "both")
      set(labels "asan+tsan")
    elseif(group STREQUAL "addressOnly")
      set(labels "asan")
    else()
      set(labels "tsan")
    endif()
    gtest_discover_tests(${name} ${common} TEST_FILTER "${filter}" PROPERTIES LABELS "${labels}" ${home})
  endforeach()
  if(everySanitized)
    list(JOIN everySanitized ":" everySanitized)
    gtest_discover_tests(${name} ${common} TEST_FILTER "-${everySanitized}" PROPERTIES LABELS "${name}" ${home})
  else()
    gtest_discover_tests(${name} ${common} PROPERTIES LABELS "${name}" ${home})
  endif()
endfunction()

# qm_link_after(<target> <targets>...)
# <target> is linked after the other targets' outputs are made (a program, a bundle, the factory
# folders' stamps, a target's QM_OUTPUT), while its sources compile beside them: an
# add_dependencies would hold every compile of <target> back until they are done.
function(qm_link_after target)
  foreach(dependency IN LISTS ARGN)
    get_target_property(output ${dependency} QM_OUTPUT)
    if(NOT output)
      set(output "$<TARGET_FILE:${dependency}>")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${output}")
  endforeach()
endfunction()

# qm_add_benchmark(<name> SOURCES <files>... LINK <targets>...)
function(qm_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark)
  target_compile_options(${name} PRIVATE ${QM_WARNINGS})
endfunction()

# qm_plugin_client_definitions(<target> NAME <name> CODE <4cc> FORMAT <VST3|Standalone>)
# The settings JUCE's plug-in client wrappers read, for a target that compiles one of them.
function(qm_plugin_client_definitions target)
  cmake_parse_arguments(ARG "" "NAME;CODE;FORMAT;BUNDLE_ID" "" ${ARGN})
  string(HEX "${ARG_CODE}" code_hex)
  string(HEX "Qmor" maker_hex)
  set(vst3 0)
  set(standalone 0)
  if(ARG_FORMAT STREQUAL "VST3")
    set(vst3 1)
  elseif(ARG_FORMAT STREQUAL "Standalone")
    set(standalone 1)
  else()
    message(FATAL_ERROR "unknown plug-in client format ${ARG_FORMAT}")
  endif()
  # Major, minor and patch of the project version, one byte each, as the wrappers expect.
  math(EXPR version_code
    "(${PROJECT_VERSION_MAJOR} << 16) | (${PROJECT_VERSION_MINOR} << 8) | ${PROJECT_VERSION_PATCH}"
    OUTPUT_FORMAT HEXADECIMAL)
  target_compile_definitions(${target} PRIVATE
    JucePlugin_Build_VST=0
    JucePlugin_Build_VST3=${vst3}
    JucePlugin_Build_AU=0
    JucePlugin_Build_AUv3=0
    JucePlugin_Build_AAX=0
    JucePlugin_Build_LV2=0
    JucePlugin_Build_Unity=0
    JucePlugin_Build_Standalone=${standalone}
    JUCE_STANDALONE_APPLICATION=${standalone}
    JucePlugin_IsSynth=0
    JucePlugin_WantsMidiInput=1
    JucePlugin_ProducesMidiOutput=0
    JucePlugin_IsMidiEffect=0
    JucePlugin_EditorRequiresKeyboardFocus=0
    JucePlugin_Enable_ARA=0
    JucePlugin_Enable_IAA=0
    JucePlugin_Manufacturer="Quillmoor"
    JucePlugin_ManufacturerWebsite=""
    JucePlugin_ManufacturerEmail=""
    JucePlugin_ManufacturerCode=0x${maker_hex}
    JucePlugin_PluginCode=0x${code_hex}
    JucePlugin_Name="${ARG_NAME}"
    JucePlugin_Desc="${ARG_NAME}"
    JucePlugin_Version=${PROJECT_VERSION}
    JucePlugin_VersionString="${PROJECT_VERSION}"
    JucePlugin_VersionCode=${version_code}
    JucePlugin_VSTUniqueID=JucePlugin_PluginCode
    JucePlugin_VSTCategory=kPlugCategEffect
    JucePlugin_Vst3Category="Fx|Distortion"
    JucePlugin_VSTNumMidiInputs=16
    JucePlugin_VSTNumMidiOutputs=16
    JucePlugin_CFBundleIdentifier=${ARG_BUNDLE_ID}
    JucePlugin_AUMainType='aufx'
    JucePlugin_AUSubType=JucePlugin_PluginCode
    JucePlugin_AUExportPrefix=QuillmoorAU
    JucePlugin_AUExportPrefixQuoted="QuillmoorAU"
    JucePlugin_AUManufacturerCode=JucePlugin_ManufacturerCode
    JucePlugin_AAXIdentifier=${ARG_BUNDLE_ID}
    JucePlugin_AAXManufacturerCode=JucePlugin_ManufacturerCode
    JucePlugin_AAXProductId=JucePlugin_PluginCode
    JucePlugin_AAXCategory=0
    JucePlugin_AAXDisableBypass=0
    JucePlugin_AAXDisableMultiMono=0)
endfunction()

# qm_forbid_links(<forbidden>... TARGETS <targets>... [BECAUSE <reason>])
# Stops the configuration when one of the targets reaches a forbidden target through its
# links, public or private. A forbidden name ending in * forbids every target it starts.
function(qm_forbid_links)
  cmake_parse_arguments(ARG "" "BECAUSE" "TARGETS" ${ARGN})
  set(forbidden ${ARG_UNPARSED_ARGUMENTS})
  if(NOT ARG_BECAUSE)
    set(ARG_BECAUSE "it may link only the audio part of JUCE")
  endif()
  foreach(start IN LISTS ARG_TARGETS)
    if(NOT TARGET ${start})
      message(FATAL_ERROR "qm_forbid_links: no target ${start}")
    endif()
    set(queue ${start})
    set(seen "")
    while(queue)
      list(POP_FRONT queue current)
      # A private link of a static library is listed as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
      if(current IN_LIST seen OR NOT TARGET ${current})
        continue()
      endif()
      list(APPEND seen ${current})
      foreach(pattern IN LISTS forbidden)
        if(pattern MATCHES "^(.*)\\*$")
          string(FIND "${current}" "${CMAKE_MATCH_1}" at)
          set(hit FALSE)
          if(at EQUAL 0)
            set(hit TRUE)
          endif()
        else()
          string(COMPARE EQUAL "${current}" "${pattern}" hit)
        endif()
        if(hit)
          message(FATAL_ERROR "${start} links ${current}; ${ARG_BECAUSE}")
        endif()
      endforeach()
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
  endforeach()
endfunction()
