#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace taper {

// A word users type for a choice (an engine, a mode model, ...) and the
// choice it makes. Each set of words is one table that taper-sim, Python and
// the window read.
template <class T>
struct Word {
    const char* word;
    T value;
};

// The choice a word names, none when it names none.
template <class T, std::size_t N>
constexpr std::optional<T> choiceNamed(const Word<T> (&words)[N], std::string_view text)
{
    for (const Word<T>& w : words)
        if (text == w.word)
            return w.value;
    return std::nullopt;
}

// The word of a choice (every choice has one in its table).
template <class T, std::size_t N>
constexpr const char* wordOf(const Word<T> (&words)[N], T value)
{
    for (const Word<T>& w : words)
        if (w.value == value)
            return w.word;
    return words[0].word;
}

// "fast, reference": the words in table order, for a refusal's "allowed: ...".
template <class T, std::size_t N>
std::string allowedWords(const Word<T> (&words)[N])
{
    std::string out;
    for (const Word<T>& w : words) {
        if (!out.empty())
            out += ", ";
        out += w.word;
    }
    return out;
}

}  // namespace taper
