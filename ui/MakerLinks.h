#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velkhorn::ui
{

/** The maker's web site: scheme and host, no trailing slash. A build setting
    (VELKHORN_MAKER_WEBSITE), the start of both addresses below. */
juce::String makerWebsite();

/** The product page the brand caption opens: the web site, then "/velkhorn". */
juce::String productPageAddress();

/** The word the update address gives for the wrapper that runs the program: "vst3",
    "au", "standalone", else "other". */
juce::String formatWord (juce::AudioProcessor::WrapperType wrapperType);

/** The update page "Check for updates…" opens: the product page's "/updates/" with
    the version, the platform of this build and the format word in its fragment,
    "#s=1&v=1.1.1&p=linux&f=vst3". Exactly as written: made into a URL with
    juce::URL::createWithoutParsing, since parsing would escape "#", "=" and "&". */
juce::String updateAddress (juce::AudioProcessor::WrapperType wrapperType);

} // namespace velkhorn::ui
