// The parameter table as hosts, presets and the engine see it.
#include "parameters/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include "support/LayoutTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{
using namespace velkhorn::test;

// The member order matters: parameters is a reference into the processor's own list, so the
// processor has to be constructed before it.
class ParameterLayoutTest : public ::testing::Test
{
protected:
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    const juce::Array<juce::AudioProcessorParameter*>& parameters = processor->getParameters();
};

// Walks the hand-written table and the processor's parameters in step, so a parameter that is
// moved, renamed or given another range fails at its row, and the trace names its id.
TEST_F (ParameterLayoutTest, TableMatchesTheHostOrder)
{
    // Together with the size check below, this keeps every index of the loop inside both the table
    // and the parameter list.
    static_assert (std::size (layoutTable) == velkhorn::parameters::parameterCount);
    ASSERT_EQ (parameters.size(), velkhorn::parameters::parameterCount);

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = layoutTable[i];
        SCOPED_TRACE (row.id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), juce::String (row.id));
        // The id array is a separate list from the processor's parameters, so it is held to the
        // same order index by index.
        EXPECT_EQ (juce::String (velkhorn::parameters::parameterIds[(size_t) i]), juce::String (row.id));
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_EQ (withId->getName (100), juce::String (row.name));
        EXPECT_EQ (withId->getLabel(), juce::String (row.label));
        EXPECT_EQ (withId->getText (withId->getDefaultValue(), 0), juce::String (row.defaultText));

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        const auto& r = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (r.start, row.min);
        EXPECT_FLOAT_EQ (r.end, row.max);
        EXPECT_FLOAT_EQ (r.interval, row.step);
        // The table gives defaults in the parameter's own units while JUCE stores them normalised,
        // hence the conversion and a small tolerance.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue, 1e-4);

        // The four JUCE classes are siblings, so a parameter can pass the cast for one kind only.
        switch (row.kind)
        {
            case Kind::floating: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr); break;
            case Kind::choice: EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (ranged), nullptr); break;
            case Kind::toggle: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr); break;
            case Kind::integer: EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (ranged), nullptr); break;
        }
    }
}

TEST_F (ParameterLayoutTest, KindCountsAndUniqueIds)
{
    // Indexed by the numeric value of Kind, so the kinds must number 0 to 3.
    int counts[4] {};
    for (const auto& row : layoutTable)
        ++counts[(int) row.kind];
    // The four counts add up to 65, which agrees with softClipOn being the last parameter at index
    // 64.
    EXPECT_EQ (counts[(int) Kind::floating], 51);
    EXPECT_EQ (counts[(int) Kind::choice], 8);
    EXPECT_EQ (counts[(int) Kind::toggle], 5);
    EXPECT_EQ (counts[(int) Kind::integer], 1);

    std::set<juce::String> ids;
    for (const auto* id : velkhorn::parameters::parameterIds)
        EXPECT_TRUE (ids.insert (id).second) << id;
    EXPECT_EQ (velkhorn::parameters::parameterIndex ("mode"), 0);
    EXPECT_EQ (velkhorn::parameters::parameterIndex ("softClipOn"), 64);
    // An unknown id gives -1 rather than a valid index.
    EXPECT_EQ (velkhorn::parameters::parameterIndex ("nope"), -1);
}

// A parameter id and the value, in the parameter's own units, that belongs at the middle of its
// travel.
struct CentreCase
{
    const char* id;
    float centre;
};

class SkewedCentre : public ::testing::TestWithParam<CentreCase> {};

// Checks the skew in both directions. A linear range from 0 to 2000 would have 1000 at 0.5, while
// a centre of 200 gives the low values half of the travel. The second tolerance is tighter because
// normalised values are at most 1.
TEST_P (SkewedCentre, SitsMidTravel)
{
    PluginProcessor processor;
    auto* p = processor.getParameterTree().getParameter (GetParam().id);
    ASSERT_NE (p, nullptr);
    EXPECT_NEAR (p->convertFrom0to1 (0.5f), GetParam().centre, 1e-4);
    EXPECT_NEAR (p->convertTo0to1 (GetParam().centre), 0.5f, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Layout, SkewedCentre, ::testing::Values (
    CentreCase { "glideTime", 200 }, CentreCase { "subRelOfs", 100 }, CentreCase { "grindDropMs", 30 },
    CentreCase { "lfoRate", 2 }, CentreCase { "envAttack", 100 }, CentreCase { "envDecay", 200 },
    CentreCase { "envRelease", 200 }, CentreCase { "ampAttack", 100 }, CentreCase { "ampDecay", 200 },
    CentreCase { "ampRelease", 200 }, CentreCase { "cleanupHz", 100 }, CentreCase { "chorusRate", 0.5f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.id); });

// The order of the texts matters as much as their wording, since a choice parameter's value is the
// index into its list. An lfoDiv of 3, as one factory preset has it, means "1/1".
TEST_F (ParameterLayoutTest, ChoiceTexts)
{
    auto* division = dynamic_cast<juce::AudioParameterChoice*> (processor->getParameterTree().getParameter ("lfoDiv"));
    ASSERT_NE (division, nullptr);
    // Runs from the longest division to the shortest, with dotted and triplet lengths sorted in
    // between: "1/2." is 3 quarter notes, "1/1T" is 2 2/3 and "1/2" is 2.
    const juce::StringArray expected { "4/1", "2/1", "1/1.", "1/1", "1/2.", "1/1T", "1/2", "1/4.", "1/2T", "1/4",
                                       "1/8.", "1/4T", "1/8", "1/16.", "1/8T", "1/16", "1/32.", "1/16T", "1/32", "1/32T" };
    EXPECT_EQ (division->choices, expected);

    auto* flavour = dynamic_cast<juce::AudioParameterChoice*> (processor->getParameterTree().getParameter ("shapeFlavor"));
    ASSERT_NE (flavour, nullptr);
    EXPECT_EQ (flavour->choices, (juce::StringArray { "Clip", "Tanh", "Sine Fold", "Linear Fold", "Cubic" }));

    auto* octave = dynamic_cast<juce::AudioParameterChoice*> (processor->getParameterTree().getParameter ("subOct"));
    ASSERT_NE (octave, nullptr);
    // The index and the text differ in sign here: index 1 is the choice that reads "-1".
    EXPECT_EQ (octave->choices, (juce::StringArray { "0", "-1" }));
}

TEST_F (ParameterLayoutTest, HostValueTextsAreSnappedAndFormatted)
{
    auto* glide = processor->getParameterTree().getParameter ("glideTime");
    // A host value between two steps is shown at the snapped step.
    EXPECT_EQ (glide->getText (glide->convertTo0to1 (123.456f), 0), "123.46");
    auto* bipolar = processor->getParameterTree().getParameter ("lfoToPos");
    // -0.2 is nearer to 0 than to -0.5, so it snaps to zero, and the text must not keep the minus
    // sign as "-0.0". The next value, -0.3, is nearer to -0.5.
    EXPECT_EQ (bipolar->getText (bipolar->convertTo0to1 (-0.2f), 0), "0.0");
    EXPECT_EQ (bipolar->getText (bipolar->convertTo0to1 (-0.3f), 0), "-0.5");
    // Text typed by a host goes through JUCE's default parse and the same snap.
    EXPECT_NEAR (glide->convertFrom0to1 (glide->getValueForText ("250 ms")), 250.0f, 1e-3);
}
} // namespace
