#pragma once

// Readable names for the cases of parameterised tests, so that every test name
// says what it checks and stays the same from one build to the next.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <string_view>

namespace velkhorn::test
{
/** A GoogleTest name from any text: letters and digits are kept, a sign that
    starts a number becomes "minus" or "plus", and every other run of characters
    one underscore ("centre sits mid-travel" -> "centre_sits_mid_travel",
    "-0.5" -> "minus0_5"). */
inline std::string readableName (std::string_view text)
{
    std::string name;
    bool gap = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = (unsigned char) text[i];
        const bool startsWord = i == 0 || ! std::isalnum ((unsigned char) text[i - 1]);
        if (std::isalnum (c))
        {
            if (gap && ! name.empty())
                name += '_';
            name += (char) c;
            gap = false;
        }
        else if ((c == '-' || c == '+') && startsWord && i + 1 < text.size()
                 && std::isalnum ((unsigned char) text[i + 1]))
        {
            if (gap && ! name.empty())
                name += '_';
            name += c == '-' ? "minus" : "plus";
            gap = false;
        }
        else
        {
            gap = true;
        }
    }
    return name.empty() ? "none" : name;
}

/** A number as the shortest text that reads back as it, for readableName. */
template <typename Number>
std::string numberText (Number value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

/** The name generator for tables of cases: each case is named by its `what`
    field, or its `name` field where it has none, through readableName.
    Pass it as the fourth argument of INSTANTIATE_TEST_SUITE_P. */
struct CaseName
{
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& testInfo) const
    {
        if constexpr (requires { testInfo.param.what; })
            return readableName (text (testInfo.param.what));
        else
            return readableName (text (testInfo.param.name));
    }

private:
    template <typename Text>
    static std::string text (const Text& t)
    {
        if constexpr (requires { t.toStdString(); })
            return t.toStdString();
        else
            return std::string (t);
    }
};

inline constexpr CaseName caseName {};
} // namespace velkhorn::test
