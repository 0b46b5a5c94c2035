/*
 * Builds web addresses by joining strings, each address extending the one before: site, product
 * page, update page. The site and version come from the build as macros, and a build that lacks
 * either stops at an #error.
 */
#include "ui/MakerLinks.h"

#ifndef VELKHORN_MAKER_WEBSITE
 #error "VELKHORN_MAKER_WEBSITE must come from the build"
#endif
#ifndef VELKHORN_VERSION_STRING
 #error "VELKHORN_VERSION_STRING must come from the build"
#endif

namespace velkhorn::ui
{
namespace
{
// The platform word of the update address, for the system this build runs on.
#if JUCE_WINDOWS
constexpr const char* platformWord = "win";
#elif JUCE_MAC
constexpr const char* platformWord = "mac";
#else
constexpr const char* platformWord = "linux";
#endif
} // namespace

juce::String makerWebsite()
{
    return VELKHORN_MAKER_WEBSITE;
}

juce::String productPageAddress()
{
    // makerWebsite() returns a juce::String, which makes each + a string join; two bare literals
    // could not be added.
    return makerWebsite() + "/" + "velkhorn";
}

juce::String formatWord (juce::AudioProcessor::WrapperType wrapperType)
{
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST3: return "vst3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return "au";
        case juce::AudioProcessor::wrapperType_Standalone: return "standalone";
        case juce::AudioProcessor::wrapperType_Undefined:
        case juce::AudioProcessor::wrapperType_VST:
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
        case juce::AudioProcessor::wrapperType_AAX:
        case juce::AudioProcessor::wrapperType_Unity:
        case juce::AudioProcessor::wrapperType_LV2:
        default: return "other";
    }
}

juce::String updateAddress (juce::AudioProcessor::WrapperType wrapperType)
{
    // Everything from "#" on is the URL's fragment, which a browser keeps to itself, so a request
    // carries only the path ending in "/updates/".
    return productPageAddress() + "/updates/" + "#s=1&v=" + VELKHORN_VERSION_STRING + "&p=" + platformWord + "&f="
           + formatWord (wrapperType);
}

} // namespace velkhorn::ui
