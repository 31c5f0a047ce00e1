// The fitter's settings by name: the table every front end reads, values
// taken as text and as numbers, and every refusal with its message.
#include "fitter/fit_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace bmp2screen;

// The rows themselves are held against the documents that list them
// (tests/docs/test_settings.py); here, what every row must keep.
TEST(FitSettings, EveryRowIsFoundByItsNameAndTakesItsDefault) {
    // Each row must be found by its own name as that very row and have a default within least to
    // most. A choice row must span exactly its choices' indices. The default, written by
    // fit_setting_text and set again, must read back unchanged.
    for (const FitSetting& s : fit_settings_table()) {
        EXPECT_EQ(find_fit_setting(s.name), &s);
        const int value = fit_setting_default(s);
        EXPECT_GE(value, s.least) << s.name;
        EXPECT_LE(value, s.most) << s.name;
        if (s.kind == SettingKind::choice) {
            EXPECT_EQ(s.least, 0) << s.name;
            // dither's five choices, auto to bayer, give indices 0 to 4, as its refusal of 5 below
            // also says.
            EXPECT_EQ(s.most, static_cast<int>(s.choices.size()) - 1) << s.name;
        }
        // What a row writes, it reads back.
        FitSettings settings;
        EXPECT_EQ(set_fit_setting(settings, s.name, fit_setting_text(s, value)), std::nullopt) << s.name;
        EXPECT_EQ(fit_setting_value(s, settings), value) << s.name;
    }
    // Names match exactly, so a capital letter finds no row.
    EXPECT_EQ(find_fit_setting("Scale"), nullptr);
}

TEST(FitSettings, TakesEachKindAsText) {
    FitSettings s;
    // One text for each of the thirteen settings that the unknown-name message lists.
    const std::pair<std::string_view, std::string_view> given[] = {
        {"scale", "fill"},       {"halign", "right"},   {"valign", "top"},       {"background", "#102030"},
        {"dither", "atkinson"},  {"threshold", "200"},  {"brightness", "-100"},  {"contrast", "+25"},
        {"levels", "auto"},      {"rotate", "270"},     {"flip", "vertical"},    {"invert", "true"},
        {"refine", "none"},
    };
    for (const auto& [name, text] : given) EXPECT_EQ(set_fit_setting(s, name, text), std::nullopt) << name;
    EXPECT_EQ(s.scale, FitScale::fill);
    // Alignments are held as -1, 0 and 1: right is 1 and top is -1.
    EXPECT_EQ(s.halign, 1);
    EXPECT_EQ(s.valign, -1);
    // A #rrggbb colour is held as three channels: #102030 gives 0x10, 0x20 and 0x30.
    EXPECT_EQ(std::vector<int>(s.background, s.background + 3), (std::vector<int>{0x10, 0x20, 0x30}));
    EXPECT_EQ(s.dither, Dither::atkinson);
    EXPECT_EQ(s.refine, Refine::none);
    EXPECT_EQ(s.threshold, 200);
    EXPECT_EQ(s.brightness, -100);
    // A leading plus sign is taken, so +25 is 25.
    EXPECT_EQ(s.contrast, 25);
    EXPECT_EQ(s.levels, Levels::automatic);
    // Rotation is written in degrees but held as turns: 270 is three quarters.
    EXPECT_EQ(s.rotate, Rotation::three_quarters);
    EXPECT_EQ(s.flip, Flip::vertical);
    EXPECT_TRUE(s.invert);
    // Every value reads back as fit_setting_text writes it.
    for (const FitSetting& setting : fit_settings_table()) {
        FitSettings again;
        EXPECT_EQ(set_fit_setting(again, setting.name, fit_setting_text(setting, fit_setting_value(setting, s))),
                  std::nullopt);
        EXPECT_EQ(fit_setting_value(setting, again), fit_setting_value(setting, s)) << setting.name;
    }
    // A colour's other forms, and a boolean's.
    const std::pair<std::string_view, int> colours[] = {
        {"#fa0", 0xffaa00}, {"255,0,16", 0xff0010}, {"black", 0}, {"white", 0xffffff}, {"#FFFFFF", 0xffffff}};
    for (const auto& [text, value] : colours) {
        ASSERT_EQ(set_fit_setting(s, "background", text), std::nullopt) << text;
        EXPECT_EQ(fit_setting_value(*find_fit_setting("background"), s), value) << text;
    }
    // Only the exact words true and false are booleans; the other spellings are refused below.
    for (const auto& [text, value] : {std::pair{"false", false}, {"true", true}}) {
        ASSERT_EQ(set_fit_setting(s, "invert", text), std::nullopt);
        EXPECT_EQ(s.invert, value) << text;
    }
}

TEST(FitSettings, TakesEachKindAsANumber) {
    FitSettings s;
    // A choice given as a number is its index in the list: 2 is floyd-steinberg, the third after
    // auto and none.
    EXPECT_EQ(set_fit_setting_number(s, "dither", 2), std::nullopt);
    EXPECT_EQ(s.dither, Dither::floyd_steinberg);
    // A number for a colour is 0xRRGGBB split into channels: 0x00ff80 gives 0, 255 and 128.
    EXPECT_EQ(set_fit_setting_number(s, "background", 0x00ff80), std::nullopt);
    EXPECT_EQ(std::vector<int>(s.background, s.background + 3), (std::vector<int>{0, 255, 128}));
    EXPECT_EQ(set_fit_setting_number(s, "contrast", -100), std::nullopt);
    EXPECT_EQ(s.contrast, -100);
    EXPECT_EQ(set_fit_setting_number(s, "invert", 1), std::nullopt);
    EXPECT_TRUE(s.invert);
    // rotate as a number is a turn index, not degrees: 1 is a quarter turn.
    EXPECT_EQ(set_fit_setting_number(s, "rotate", 1), std::nullopt);
    EXPECT_EQ(s.rotate, Rotation::quarter);
}

TEST(FitSettings, RefusesAnUnknownNameOrValueNamingTheSettingAndItsChoices) {
    // An unknown name is answered with every setting in this order, and like every message it ends
    // in a newline.
    const std::string settings =
        "the settings are scale, halign, valign, background, dither, refine, threshold, brightness, contrast, levels, "
        "rotate, flip, invert\n";
    // Choices match case-sensitively. A whole number is one optional sign and then digits, nothing
    // else, and overlong numbers fail like out-of-range ones. An echoed value shows a newline as
    // \n and the byte 0xFF as \xFF, and 43 characters are cut to the first 40 and an ellipsis.
    const std::pair<std::pair<std::string_view, std::string_view>, std::string> text_cases[] = {
        {{"dithering", "none"}, "there is no setting \"dithering\": " + settings},
        {{"", "1"}, "there is no setting \"\": " + settings},
        {{"dither", "floyd"}, "dither \"floyd\" is not one of auto, none, floyd-steinberg, atkinson, bayer\n"},
        {{"dither", "Atkinson"}, "dither \"Atkinson\" is not one of auto, none, floyd-steinberg, atkinson, bayer\n"},
        {{"scale", "inside"}, "scale \"inside\" is not one of fit, fill, stretch, none\n"},
        {{"halign", "centre"}, "halign \"centre\" is not one of left, center, right\n"},
        {{"valign", "center"}, "valign \"center\" is not one of top, middle, bottom\n"},
        {{"levels", "on"}, "levels \"on\" is not one of none, auto\n"},
        {{"rotate", "45"}, "rotate \"45\" is not one of 0, 90, 180, 270\n"},
        {{"flip", "both"}, "flip \"both\" is not one of none, horizontal, vertical\n"},
        {{"threshold", "256"}, "threshold \"256\" is not a whole number from 0 to 255\n"},
        {{"threshold", "-1"}, "threshold \"-1\" is not a whole number from 0 to 255\n"},
        {{"threshold", "12.5"}, "threshold \"12.5\" is not a whole number from 0 to 255\n"},
        {{"threshold", ""}, "threshold \"\" is not a whole number from 0 to 255\n"},
        {{"threshold", "99999999999"}, "threshold \"99999999999\" is not a whole number from 0 to 255\n"},
        {{"brightness", "101"}, "brightness \"101\" is not a whole number from -100 to 100\n"},
        {{"contrast", "-101"}, "contrast \"-101\" is not a whole number from -100 to 100\n"},
        {{"background", "blue"},
         "background \"blue\" is not a colour: #rrggbb, #rgb, red,green,blue from 0 to 255, white or black\n"},
        {{"background", "#12345"},
         "background \"#12345\" is not a colour: #rrggbb, #rgb, red,green,blue from 0 to 255, white or black\n"},
        {{"background", "1,2,256"},
         "background \"1,2,256\" is not a colour: #rrggbb, #rgb, red,green,blue from 0 to 255, white or black\n"},
        {{"background", "1,2,3,4"},
         "background \"1,2,3,4\" is not a colour: #rrggbb, #rgb, red,green,blue from 0 to 255, white or black\n"},
        {{"invert", "maybe"}, "invert \"maybe\" is not true or false\n"},
        // One grammar: a sign or none, then digits; true or false, as written.
        {{"brightness", "+-5"}, "brightness \"+-5\" is not a whole number from -100 to 100\n"},
        {{"brightness", "-+5"}, "brightness \"-+5\" is not a whole number from -100 to 100\n"},
        {{"contrast", "+"}, "contrast \"+\" is not a whole number from -100 to 100\n"},
        {{"contrast", " 5"}, "contrast \" 5\" is not a whole number from -100 to 100\n"},
        {{"threshold", "0x10"}, "threshold \"0x10\" is not a whole number from 0 to 255\n"},
        {{"background", "1,2,+-0"},
         "background \"1,2,+-0\" is not a colour: #rrggbb, #rgb, red,green,blue from 0 to 255, white or black\n"},
        {{"invert", "yes"}, "invert \"yes\" is not true or false\n"},
        {{"invert", "on"}, "invert \"on\" is not true or false\n"},
        {{"invert", "1"}, "invert \"1\" is not true or false\n"},
        {{"invert", "True"}, "invert \"True\" is not true or false\n"},
        // What a message echoes is escaped and cut short.
        {{"dither", "a\"b\n\xff"}, "dither \"a\"b\\n\\xFF\" is not one of auto, none, floyd-steinberg, "
                                   "atkinson, bayer\n"},
        {{"threshold", std::string_view("0123456789012345678901234567890123456789012")},
         "threshold \"0123456789012345678901234567890123456789\u2026\" is not a whole number from 0 to 255\n"},
    };
    for (const auto& [given, message] : text_cases) {
        FitSettings s;
        const auto failure = set_fit_setting(s, given.first, given.second);
        ASSERT_TRUE(failure.has_value()) << given.first << " " << given.second;
        EXPECT_EQ(failure->message, message);
        // A refused value leaves the settings at their defaults, dither automatic and threshold
        // 128.
        EXPECT_EQ(s.dither, Dither::automatic);  // nothing changed
        EXPECT_EQ(s.threshold, 128);
    }
    // A choice's index must lie in 0 to n - 1, and a whole number must be integral and finite,
    // with NaN and 1e300 echoed as printed. A colour goes up to 16777215 (0xFFFFFF), and a boolean
    // is only 0 or 1.
    const std::pair<std::pair<std::string_view, double>, std::string> number_cases[] = {
        {{"dithering", 0}, "there is no setting \"dithering\": " + settings},
        {{"dither", 5}, "dither 5 is not the index of one of auto, none, floyd-steinberg, atkinson, bayer (0 to 4)\n"},
        {{"scale", -1}, "scale -1 is not the index of one of fit, fill, stretch, none (0 to 3)\n"},
        {{"threshold", 1.5}, "threshold 1.5 is not a whole number from 0 to 255\n"},
        {{"threshold", std::nan("")}, "threshold NaN is not a whole number from 0 to 255\n"},
        {{"brightness", 1e300}, "brightness 1e+300 is not a whole number from -100 to 100\n"},
        {{"background", 16777216}, "background 16777216 is not a colour 0xRRGGBB from 0 to 16777215\n"},
        {{"invert", 2}, "invert 2 is not 1 (true) or 0 (false)\n"},
    };
    for (const auto& [given, message] : number_cases) {
        FitSettings s;
        const auto failure = set_fit_setting_number(s, given.first, given.second);
        ASSERT_TRUE(failure.has_value()) << given.first << " " << given.second;
        EXPECT_EQ(failure->message, message);
    }
}

// The caption names the method used and adds auto's reason in parentheses only when why is
// non-empty; Bayer is captioned as ordered, with its matrix size.
TEST(FitSettings, CaptionNamesTheMethodAndWhyAutoTookIt) {
    FittedScreen screen;
    screen.method = Dither::none;
    EXPECT_EQ(one_bit_caption(screen), "threshold");
    screen.method = Dither::floyd_steinberg;
    screen.why = "many tones";
    EXPECT_EQ(one_bit_caption(screen), "Floyd-Steinberg (auto: many tones)");
    screen.method = Dither::bayer;
    screen.why.clear();
    EXPECT_EQ(one_bit_caption(screen), "ordered (Bayer 8 x 8)");
}
