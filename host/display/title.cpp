/*
 * Builds the two halves of the window's title as strings: one from the command's words, the other
 * from a screen's size, mode bits and depth. Neither function keeps state or calls the other.
 */
#include "host/display/title.h"

#include "host/display/compositor.h"

#include <graphics/view.h>

namespace host::display {

std::string commandTitle(const std::vector<std::string> &command) {
    std::string title;
    for (size_t i = 0; i < command.size(); ++i) {
        // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole word stays.
        std::string word = i ? command[i] : command[i].substr(command[i].rfind('/') + 1);
        bool plain = !word.empty() && word.find_first_of(" \t'\"\\$`") == std::string::npos;
        for (char &c : word)
            if (uint8_t(c) < 0x20 || c == 0x7f) c = '?';
        if (!title.empty()) title += ' ';
        title += plain ? word : "'" + word + "'";
    }
    return title.empty() ? "vellum display" : title;
}

std::string screenFacts(const ScreenFacts &facts) {
    std::string text = std::to_string(facts.width) + "\u00d7" + std::to_string(facts.height);
    if (facts.modes & SUPERHIRES) text += ", super-hires";
    else if (facts.modes & HIRES) text += ", hires";
    if (facts.modes & LACE) text += ", lace";
    switch (pixelModeOf(facts.modes, facts.depth)) {
    case PixelMode::Ham6: text += ", HAM6"; break;
    case PixelMode::Ham8: text += ", HAM8"; break;
    case PixelMode::HalfBrite: text += ", EHB"; break;
    case PixelMode::Indexed: {
        // Depth 5 gives 1 << 5 = 32 colours; depth 0 gives 1, hence the singular.
        unsigned colours = 1u << facts.depth;
        text += ", " + std::to_string(colours) + (colours == 1 ? " colour" : " colours");
        break;
    }
    }
    return text;
}

} // namespace host::display
