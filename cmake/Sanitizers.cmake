# QM_SANITIZE=address builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# QM_SANITIZE=thread with ThreadSanitizer. Applied to every target, JUCE included,
# so that reports point into one consistent build.
set(QM_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' or 'thread'")
set_property(CACHE QM_SANITIZE PROPERTY STRINGS "" address thread)

if(QM_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(QM_SANITIZER_BUILD=1)
elseif(QM_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(QM_SANITIZER_BUILD=1 QM_THREAD_SANITIZER=1)
elseif(NOT QM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QM_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The sanitizer and fuzzing builds compile at -O1 with line tables, JUCE included: their
# instrumentation checks the same code at any level, and the optimiser's later passes over
# instrumented code (the -O3 vector kernels, JUCE's large unity files) cost most of their
# compile. QM_OPT3 is the level those kernels ask for, empty where the build type decides.
set(QM_OPT3 -O3)
if(NOT QM_SANITIZE STREQUAL "" OR QM_FUZZ)
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(QM_OPT3 "")
endif()
