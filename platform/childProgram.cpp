// platform/childProgram.cpp
// The word rule of a child's argument text, the same on every host.
#include "platform/hostLayer.h"

namespace platform {

std::vector<std::string> argumentWords(std::string_view arguments)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : arguments) {
        if (static_cast<unsigned char>(c) <= 0x20) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

} // namespace platform
