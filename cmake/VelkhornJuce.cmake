# JUCE's modules, compiled once into one static library that the plug-in, the
# standalone program, the tests and the benchmarks all link.
#
# JUCE's modules are CMake INTERFACE libraries whose sources compile into every
# target that links them. Linking them PRIVATE here compiles them exactly once;
# their include paths and definitions are re-exported so that consumers see the
# same configuration as the compiled code.
add_library(velkhorn_juce STATIC)

target_link_libraries(velkhorn_juce
    PRIVATE
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_core
        juce::juce_data_structures
        juce::juce_dsp
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        velkhorn_fp_flags
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::VELKHORN_SYSTEM_IMAGE_LIBS)

target_compile_definitions(velkhorn_juce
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

target_compile_definitions(velkhorn_juce INTERFACE
    $<TARGET_PROPERTY:velkhorn_juce,COMPILE_DEFINITIONS>)
target_include_directories(velkhorn_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:velkhorn_juce,INCLUDE_DIRECTORIES>)

set_target_properties(velkhorn_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
