# The two deliverables from the same sources: the VST3 plug-in and the
# standalone program. Built here at the top level so that the artefacts land in
# <build>/Velkhorn_artefacts/<config>/.
juce_add_plugin(Velkhorn
    PRODUCT_NAME "Velkhorn"
    COMPANY_NAME "Quorvantix"
    VERSION "${VELKHORN_VERSION}"
    PLUGIN_MANUFACTURER_CODE Qrvx
    PLUGIN_CODE Vlkn
    FORMATS VST3 Standalone
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Instrument Synth
    COPY_PLUGIN_AFTER_BUILD FALSE)

# The shared code target compiles no JUCE module of its own: JUCE comes from
# velkhorn_juce, the instrument from velkhorn_processor (createPluginFilter).
target_link_libraries(Velkhorn PRIVATE velkhorn_processor velkhorn_juce velkhorn_fp_flags)
# The statically linked FFTW stays private to the plug-in: a host that loads its own never
# binds to ours, nor ours to it.
target_link_options(Velkhorn_VST3 PRIVATE "LINKER:--exclude-libs,libfftw3.a")

if(EXISTS "${PROJECT_SOURCE_DIR}/standalone/CMakeLists.txt")
    add_subdirectory(standalone)
endif()
