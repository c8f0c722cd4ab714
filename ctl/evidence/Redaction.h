#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ctl
{

/**
 * What is hidden in command lines and environments, as ps, top and stack listings show them; HidingStream
 * hides it.
 *
 * A value is hidden when the name before it holds one of the words of the list, in any case: NAME=value of an
 * environment, with the words after it up to the next NAME=; --name value and --name=value of a command line,
 * with the words after it up to the next option or NAME=; "Name: value" of a header, up to the next option;
 * the user and password of scheme://user:password@host. A name may also stand after other names and values in
 * the same word, as in "a=b;password=c": then the word is hidden from that value on. Texts given as they
 * stand are hidden wherever they occur. It rather hides too much than too little.
 */
class Redaction
{
public:
    /** With the words that everybody's list has: pass, secret, token and the like. */
    Redaction();

    /**
     * Adds what one line of a list says: a word, or a text after "text:". Empty lines and # lines say
     * nothing.
     */
    void AddLine(std::string_view line);

    /** True if the value of a name is hidden. */
    bool IsSecret(std::string_view name) const;

    /** The words, for the record of what was hidden. */
    const std::vector<std::string>& GetWords() const { return mWords; }

    /** The texts that are hidden wherever they occur. */
    const std::vector<std::string>& GetTexts() const { return mTexts; }

    /** What stands in place of a value. */
    static constexpr char HIDDEN[] = "[hidden]";

private:
    std::vector<std::string> mWords; ///< in small letters
    std::vector<std::string> mTexts;
};

} // namespace ctl
