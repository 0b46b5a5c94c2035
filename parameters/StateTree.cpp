/*
 * Converts between parameter values, the state tree and its XML form. On the way in,
 * prepareStateForInstall turns an arbitrary tree into a complete one; once that is the
 * tree-state's tree, applyStateToParameters pushes its values to the parameters. On the way out,
 * canonicaliseParamValues and sortParamElementsById give the XML one spelling and one order, so
 * equal parameter values are written alike. Both directions snap through the same helper and use
 * the same id order, which must stay in step.
 */
#include "StateTree.h"

#include "ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace velkhorn::parameters
{
namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

/** The parameter IDs in code-point order: the order of every state tree and preset file. */
const std::vector<const char*>& idsInCodePointOrder()
{
    // Sorted once, on first use. strcmp orders UTF-8 bytes as String::compare orders code points,
    // so this order agrees with sortParamElementsById.
    static const std::vector<const char*> sorted = []
    {
        std::vector<const char*> ids (parameterIds.begin(), parameterIds.end());
        std::sort (ids.begin(), ids.end(), [] (const char* a, const char* b) { return std::strcmp (a, b) < 0; });
        return ids;
    }();
    return sorted;
}

// Counts the multiplications by ten that make the interval whole: 0.25 becomes 2.5, then 25, so
// the result is 2. An interval of zero, which means a range without steps, gives 6.
int decimalsOfInterval (float interval)
{
    double product = interval;
    if (! (product > 0.0))
        return 6;
    for (int d = 0; d <= 5; ++d)
    {
        // The tolerance absorbs float rounding: 0.01f is slightly below 0.01, yet has to count as
        // whole after two steps.
        if (std::abs (product - std::round (product)) <= 1e-6)
            return d;
        product *= 10.0;
    }
    return 6;
}

/** The range's snap, kept away from NaN, which the whole-number snaps cannot take. */
float snapToRange (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    if (std::isnan (value))
        return range.start;
    return range.snapToLegalValue (value);
}
} // namespace

bool readFiniteValue (const juce::var& value, double& result)
{
    // A missing property arrives as a void var, which would convert to 0 and pass for a real
    // value. On failure the result is left untouched.
    if (value.isVoid() || value.isUndefined())
        return false;
    const double number = value;
    if (! std::isfinite (number))
        return false;
    result = number;
    return true;
}

void applyStateToParameters (juce::AudioProcessorValueTreeState& valueTreeState)
{
    // This handle shares its data with the installed tree rather than copying it. Children are
    // applied in order, so with a repeated id the later value overrides the earlier one.
    auto state = valueTreeState.state;
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);
        if (! child.hasProperty (idProperty) || ! child.hasProperty (valueProperty))
            continue;

        auto* parameter = valueTreeState.getParameter (child.getProperty (idProperty).toString());
        if (parameter == nullptr)
            continue;

        double plain = 0.0;
        if (! readFiniteValue (child.getProperty (valueProperty), plain))
            continue;

        const float normalised = parameter->convertTo0to1 (static_cast<float> (plain));
        if (normalised != parameter->getValue())
            parameter->setValueNotifyingHost (normalised);
    }
}

juce::String canonicalValueText (const juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto snapped = snapToRange (parameter, plainValue);
    const int decimals = std::max (1, decimalsOfInterval (parameter.getNormalisableRange().interval));

    auto text = juce::String (static_cast<double> (snapped), decimals);
    // The minimum of one decimal guarantees a point in the text, so zeros of the whole part are
    // never stripped: "0.50" becomes "0.5", while "100.0" stays as it is.
    while (text.endsWithChar ('0') && ! text.endsWith (".0"))
        text = text.dropLastCharacters (1);
    // A small negative value can round to minus zero, which would give zero a second spelling.
    if (text == "-0.0")
        text = "0.0";
    return text;
}

void canonicaliseParamValues (juce::XmlElement& state, juce::AudioProcessorValueTreeState& valueTreeState)
{
    for (auto* element : state.getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase (paramType))
            continue;

        auto* parameter = valueTreeState.getParameter (element->getStringAttribute ("id"));
        // The attribute has to be checked first, because getDoubleAttribute returns 0 for a
        // missing one and a value would be invented.
        if (parameter == nullptr || ! element->hasAttribute ("value"))
            continue;

        const double plain = element->getDoubleAttribute ("value");
        if (! std::isfinite (plain))
            continue;

        element->setAttribute ("value", canonicalValueText (*parameter, static_cast<float> (plain)));
    }
}

void sortParamElementsById (juce::XmlElement& state)
{
    struct ById
    {
        static int compareElements (const juce::XmlElement* a, const juce::XmlElement* b)
        {
            return a->getStringAttribute ("id").compare (b->getStringAttribute ("id"));
        }
    };
    ById comparator;
    // The true argument keeps elements with equal ids in their existing order, so the last
    // duplicate is still the one that wins on loading.
    state.sortChildElements (comparator, true);
}

juce::ValueTree prepareStateForInstall (const juce::ValueTree& incoming,
                                        juce::AudioProcessorValueTreeState& valueTreeState)
{
    juce::ValueTree prepared (valueTreeState.state.getType());
    const juce::Identifier type (paramType);

    for (const auto* id : idsInCodePointOrder())
    {
        juce::ValueTree child (type);
        child.setProperty (idProperty, juce::String (id), nullptr);

        // The last child of an id is the one that wins when a tree is applied.
        juce::var value;
        for (int i = incoming.getNumChildren(); --i >= 0;)
        {
            const auto candidate = incoming.getChild (i);
            if (candidate.getProperty (idProperty).toString() == id)
            {
                // The search ends at the last match even when its value is missing or unusable;
                // the parameter then takes its default, not the value of an earlier duplicate.
                value = candidate.getProperty (valueProperty);
                break;
            }
        }

        // A parameter without a usable value returns to its default; the value is
        // written out, since the tree-state leaves an unchanged parameter's child as it finds it.
        double plain = 0.0;
        if (auto* parameter = valueTreeState.getParameter (id))
        {
            const float installed = readFiniteValue (value, plain)
                                        ? snapToRange (*parameter, static_cast<float> (plain))
                                        : parameter->convertFrom0to1 (parameter->getDefaultValue());
            child.setProperty (valueProperty, static_cast<double> (installed), nullptr);
        }

        prepared.appendChild (child, nullptr);
    }

    for (const auto& candidate : incoming)
    {
        if (! candidate.hasProperty (idProperty) || candidate.getType() != type)
            continue;
        const auto id = candidate.getProperty (idProperty).toString();
        if (id.isEmpty() || parameterIndex (id) >= 0)
            continue;

        // A ValueTree can have only one parent, so the child is copied before it is appended; this
        // also leaves the incoming tree unchanged while it is being iterated.
        auto copy = candidate.createCopy();
        double plain = 0.0;
        if (copy.hasProperty (valueProperty) && ! readFiniteValue (copy.getProperty (valueProperty), plain))
            copy.removeProperty (valueProperty, nullptr);
        copy.removeAllChildren (nullptr);
        prepared.appendChild (copy, nullptr);
    }

    return prepared;
}

} // namespace velkhorn::parameters
