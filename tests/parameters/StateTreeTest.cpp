// Pushing a state tree to the parameters, the canonical value texts, and how a
// tree read from outside is made safe before the tree-state sees it.
#include "PresetTestProcessor.h"

#include "parameters/ParameterLayout.h"
#include "parameters/StateTree.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using velkhorn::test::plain;
using velkhorn::test::setPlain;

namespace
{
namespace params = velkhorn::parameters;

// Feeds hand-made state trees and XML elements through the parameter code and reads back plain
// values, tree children or texts. The helpers build a tree and install it in the order a restore
// needs: prepare it, replace the processor's state, then push that state to the parameters. Some
// tests append children straight to the live state, which skips the preparing step and shows what
// the push handles by itself. The last group checks that equal values are written as equal texts,
// which makes comparing texts meaningful.
juce::ValueTree paramChild (const juce::String& id, const juce::var& value)
{
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", id, nullptr);
    // A void value leaves the property out altogether, which is how the tables express a child
    // without a value.
    if (! value.isVoid())
        child.setProperty ("value", value, nullptr);
    return child;
}

/** Installs a tree with the given children as a restore does, then applies it. */
void install (PresetTestProcessor& p, std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree tree ("VELKHORN");
    // A ValueTree can have only one parent, so each child is copied before it is added.
    for (const auto& child : children)
        tree.appendChild (child.createCopy(), nullptr);
    p.apvts.replaceState (params::prepareStateForInstall (tree, p.apvts));
    // replaceState() comes first because this call reads the values from the processor's current
    // state.
    params::applyStateToParameters (p.apvts);
}

struct ApplyCase
{
    const char* what;
    const char* id;
    // A var, so that a row can hold a number, a text or nothing at all.
    juce::var value;
    float expected;   // plain value afterwards
};

class ApplyState : public ::testing::TestWithParam<ApplyCase> {};

TEST_P (ApplyState, PushesTheValueOrLeavesTheDefault)
{
    PresetTestProcessor p;
    setPlain (p, "cutoffSemis", 30.0f);   // away from its default, to see a reset to it
    install (p, { paramChild (GetParam().id, GetParam().value) });
    EXPECT_FLOAT_EQ (plain (p, GetParam().id), GetParam().expected) << GetParam().what;
}

const auto nan = std::numeric_limits<double>::quiet_NaN();
const auto inf = std::numeric_limits<double>::infinity();

// The cutoffSemis rows show both outcomes for a bad value: a finite one outside the range of -12
// to 60 is clamped, so 100 gives 60, while NaN, infinity and overflowing text are treated as
// absent and give the default 24. Stepped parameters snap, so 2.4 becomes 2, and a choice past its
// end takes the last one, 19.
INSTANTIATE_TEST_SUITE_P (Table, ApplyState, ::testing::Values (
    ApplyCase { "in range", "cutoffSemis", 45.17, 45.17f },
    ApplyCase { "above the range clamps", "cutoffSemis", 100.0, 60.0f },
    ApplyCase { "below the range clamps", "cutoffSemis", -1.0e30, -12.0f },
    ApplyCase { "between two steps snaps", "bendRange", 2.4, 2.0f },
    ApplyCase { "text value", "cutoffSemis", "12.5", 12.5f },
    ApplyCase { "NaN counts as missing", "cutoffSemis", nan, 24.0f },
    ApplyCase { "infinity counts as missing", "cutoffSemis", inf, 24.0f },
    ApplyCase { "NaN text counts as missing", "cutoffSemis", "nan", 24.0f },
    ApplyCase { "overflowing text counts as missing", "cutoffSemis", "1e999", 24.0f },
    ApplyCase { "no value gives the default", "cutoffSemis", juce::var(), 24.0f },
    ApplyCase { "choice index", "lfoDiv", 15.0, 15.0f },
    ApplyCase { "choice past its end", "lfoDiv", 40.0, 19.0f },
    ApplyCase { "integer", "uniVoices", 5.0, 5.0f },
    ApplyCase { "switch", "softClipOn", 0.0, 0.0f }), velkhorn::test::caseName);

TEST (ApplyState, SendsNothingForAnUnchangedValue)
{
    PresetTestProcessor p;
    NotificationCounter counter;
    p.addListener (&counter);
    // The tree already holds every default; applying it again changes nothing.
    params::applyStateToParameters (p.apvts);
    EXPECT_EQ (counter.total, 0);
    p.removeListener (&counter);
}

TEST (ApplyState, SkipsBrokenChildrenWithoutTouchingOthers)
{
    PresetTestProcessor p;
    // Appended directly to the live state, so the push itself must cope with an unknown id, a
    // missing id and a NaN.
    p.apvts.state.appendChild (paramChild ("noSuchParameter", 3.0), nullptr);
    auto noId = juce::ValueTree ("PARAM");
    noId.setProperty ("value", 5.0, nullptr);
    p.apvts.state.appendChild (noId, nullptr);
    p.apvts.state.appendChild (paramChild ("knock", nan), nullptr);
    params::applyStateToParameters (p.apvts);
    EXPECT_FLOAT_EQ (plain (p, "knock"), 0.0f);
}

TEST (ApplyState, LaterDuplicateWins)
{
    PresetTestProcessor p;
    install (p, { paramChild ("knock", 10.0), paramChild ("knock", 70.0) });
    // The later child replaces the earlier one, so the result does not depend on which duplicate a
    // lookup would find first.
    EXPECT_FLOAT_EQ (plain (p, "knock"), 70.0f);

    // Only one child per id remains, so saving and comparing see one value.
    int knockChildren = 0;
    for (const auto& child : p.apvts.copyState())
        knockChildren += child.getProperty ("id").toString() == "knock" ? 1 : 0;
    EXPECT_EQ (knockChildren, 1);
}

TEST (PrepareState, GivesOneChildPerParameterInIdOrderAndKeepsUnknownIds)
{
    PresetTestProcessor p;
    // The root type is in lower case here and comes out as VELKHORN, so the case of the incoming
    // tag does not matter.
    juce::ValueTree tree ("velkhorn");
    tree.appendChild (paramChild ("outTrim", -8.1), nullptr);
    tree.appendChild (paramChild ("ampAttack", 7.97), nullptr);
    tree.appendChild (paramChild ("fromTheFuture", 1.5), nullptr);
    tree.appendChild (juce::ValueTree ("SOMETHING_ELSE"), nullptr);

    const auto prepared = params::prepareStateForInstall (tree, p.apvts);
    EXPECT_EQ (prepared.getType().toString(), "VELKHORN");
    // One child for each parameter, with defaults filled in for those the tree lacks, plus the
    // unknown id. The child of another type is dropped.
    ASSERT_EQ (prepared.getNumChildren(), params::parameterCount + 1);
    // Only the known parameters are sorted; the unknown one stands after them. Strictly rising ids
    // also prove that none occurs twice.
    for (int i = 1; i < params::parameterCount; ++i)
        EXPECT_LT (prepared.getChild (i - 1).getProperty ("id").toString().compare (prepared.getChild (i).getProperty ("id").toString()), 0);
    EXPECT_EQ (prepared.getChild (0).getProperty ("id").toString(), "ampAttack");
    EXPECT_EQ (prepared.getChild (params::parameterCount).getProperty ("id").toString(), "fromTheFuture");
    EXPECT_EQ ((double) prepared.getChildWithProperty ("id", "knock").getProperty ("value"), 0.0);
    // The expected value is a float on purpose: preparing rounds the number to float precision,
    // and the double -8.1 would not compare equal.
    EXPECT_EQ ((double) prepared.getChildWithProperty ("id", "outTrim").getProperty ("value"), -8.1f);
}

struct CanonicalCase
{
    const char* id;
    const char* text;
    const char* canonical;
};

class CanonicalText : public ::testing::TestWithParam<CanonicalCase> {};

TEST_P (CanonicalText, WritesTheOneTextOfTheValue)
{
    PresetTestProcessor p;
    juce::XmlElement state ("VELKHORN");
    auto* element = state.createNewChildElement ("PARAM");
    element->setAttribute ("id", GetParam().id);
    element->setAttribute ("value", GetParam().text);
    // Changes the element in place, so the attribute is read back from the same pointer.
    params::canonicaliseParamValues (state, p.apvts);
    EXPECT_EQ (element->getStringAttribute ("value"), juce::String (GetParam().canonical))
        << GetParam().id << " " << GetParam().text;
}

// Values are snapped and clamped before they are written, then given at least one decimal: 40
// becomes "40.0", and 0.4614999 becomes "0.461". Float noise such as 7.9699997901916504 shrinks to
// "7.97". A tiny negative gives "0.0" without a minus sign, so zero has a single text. Unknown ids
// and NaN keep the text they had.
INSTANTIATE_TEST_SUITE_P (Table, CanonicalText, ::testing::Values (
    CanonicalCase { "glideTime", "40", "40.0" },
    CanonicalCase { "glideTime", "39.98", "39.98" },
    CanonicalCase { "envDecay", "2886.12", "2886.12" },
    CanonicalCase { "lfoRate", "0.461", "0.461" },
    CanonicalCase { "lfoRate", "0.4614999", "0.461" },
    CanonicalCase { "lfoDiv", "15", "15.0" },
    CanonicalCase { "softClipOn", "1", "1.0" },
    CanonicalCase { "cutoffSemis", "100", "60.0" },
    CanonicalCase { "cutoffSemis", "-0.001", "0.0" },
    CanonicalCase { "shapeBias", "-0.04", "0.0" },
    CanonicalCase { "tiltGrindDb", "-1.5", "-1.5" },
    CanonicalCase { "ampAttack", "7.9699997901916504", "7.97" },
    CanonicalCase { "bendRange", "2.4", "2.0" },
    CanonicalCase { "noSuchParameter", "1.23456", "1.23456" },
    CanonicalCase { "knock", "nan", "nan" }),
    [] (const auto& testInfo) { return velkhorn::test::readableName (std::string (testInfo.param.id) + " " + testInfo.param.text); });

TEST (CanonicalText, MissingValueIsLeftAlone)
{
    PresetTestProcessor p;
    juce::XmlElement state ("VELKHORN");
    auto* element = state.createNewChildElement ("param");
    element->setAttribute ("id", "knock");
    params::canonicaliseParamValues (state, p.apvts);
    // No default is filled in here, unlike when a tree is prepared for installing.
    EXPECT_FALSE (element->hasAttribute ("value"));
}
} // namespace
