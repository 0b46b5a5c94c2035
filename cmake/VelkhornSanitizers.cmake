# Sanitizer builds for CI: VELKHORN_SANITIZE=address,undefined or thread.
#
# Every report is fatal (no recovery), so a finding fails its test. JUCE's own
# sources are instrumented too unless VELKHORN_SANITIZE_JUCE is off; leaving
# them plain lets an address/undefined build share JUCE's objects with the
# Release build through the compiler cache. A thread build always instruments
# everything, or JUCE's locks and atomics would be invisible to it.
set(VELKHORN_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined | thread | empty for none")
option(VELKHORN_SANITIZE_JUCE "Instrument JUCE's sources as well as ours" ON)

option(VELKHORN_FUZZ "Build the libFuzzer targets (clang only)" OFF)

add_library(velkhorn_sanitizer_flags INTERFACE)

if(VELKHORN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzz targets need clang (CXX=clang++)")
    endif()
    # Coverage for the fuzzer in everything the targets reach, JUCE's XML reader included.
    target_compile_options(velkhorn_sanitizer_flags INTERFACE -fsanitize=fuzzer-no-link)
    set(VELKHORN_SANITIZE_JUCE ON CACHE BOOL "" FORCE)
endif()

if(VELKHORN_SANITIZE)
    set(_flags -fsanitize=${VELKHORN_SANITIZE} -fno-omit-frame-pointer -g)
    if(VELKHORN_SANITIZE MATCHES "undefined")
        # COM-style interface casts of the VST3 SDK are not polymorphic-type errors.
        list(APPEND _flags -fno-sanitize-recover=all -fno-sanitize=vptr)
    endif()
    target_compile_options(velkhorn_sanitizer_flags INTERFACE ${_flags})
    add_link_options(-fsanitize=${VELKHORN_SANITIZE})
    if(VELKHORN_SANITIZE MATCHES "thread")
        set(VELKHORN_SANITIZE_JUCE ON CACHE BOOL "" FORCE)
    endif()
endif()
