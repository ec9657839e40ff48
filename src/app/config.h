// The settings record: one field for each key of the settings file.
#pragma once

#include <cstdint>
#include <string>

struct config_t {
    std::int16_t controlbar = 1;    // tool bar shown
    std::int16_t statusbar = 1;     // status bar shown
    std::string fontname;           // face name of the view font, at most 255 bytes
    std::int16_t fontheight = 12;   // negative: character height in pixels
    std::int16_t fontweight = 400;  // 400 normal, 700 bold, 0 any
    std::int16_t fontitalic = 0;
    std::int16_t winx = 0;
    std::int16_t winy = 0;
    std::int16_t winwidth = 0;
    std::int16_t winheight = 0;
    std::int16_t view = 1;  // 0 day, 1 week, 2 month
    // The loader sets the next three before anything reads them.
    std::int16_t week_3column = 0;
    std::int16_t monday_first = 1;
    std::int16_t hour_24 = 1;
    std::string appfile;  // calendar opened at start-up, "" for none

    bool operator==(const config_t&) const = default;
};

// Bounds of the two texts as they are read from the settings file.
constexpr std::size_t fontname_max = 255;
constexpr std::size_t appfile_max = 2047;
