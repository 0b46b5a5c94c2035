# JUCE's modules, compiled once into two static libraries: velkhorn_juce_core
# (juce_core alone, for the code that needs nothing else, such as the meter
# feed) and velkhorn_juce (every other module, on top of it), which the plug-in,
# the standalone program, the tests and the benchmarks link.
#
# JUCE's modules are CMake INTERFACE libraries whose sources compile into every
# target that links them. Linking them PRIVATE here compiles them exactly once;
# their include paths and definitions are re-exported so that consumers see the
# same configuration as the compiled code. juce_core's sources are taken out of
# its interface and compiled into velkhorn_juce_core alone, so the modules that
# depend on it bring its include paths and definitions but never a second copy.
get_target_property(_juce_core_sources juce_core INTERFACE_SOURCES)
set_property(TARGET juce_core PROPERTY INTERFACE_SOURCES "")
add_library(velkhorn_juce_core STATIC ${_juce_core_sources})

target_link_libraries(velkhorn_juce_core
    PRIVATE
        velkhorn_fp_flags
    PUBLIC
        juce::juce_core
        juce::juce_recommended_config_flags)

add_library(velkhorn_juce STATIC)

target_link_libraries(velkhorn_juce
    PRIVATE
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_data_structures
        juce::juce_dsp
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        velkhorn_fp_flags
    PUBLIC
        velkhorn_juce_core
        PkgConfig::VELKHORN_SYSTEM_IMAGE_LIBS)

# The configuration every module is compiled with, juce_core included.
target_compile_definitions(velkhorn_juce_core
    PUBLIC
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

foreach(_target velkhorn_juce_core velkhorn_juce)
    target_compile_definitions(${_target} INTERFACE
        $<TARGET_PROPERTY:${_target},COMPILE_DEFINITIONS>)
    target_include_directories(${_target} SYSTEM INTERFACE
        $<TARGET_PROPERTY:${_target},INCLUDE_DIRECTORIES>)
    set_target_properties(${_target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        VISIBILITY_INLINES_HIDDEN ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endforeach()
