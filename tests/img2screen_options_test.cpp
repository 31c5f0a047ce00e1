// img2screen's command line in-process: the arguments into the record of
// the run, or the usage message; and the help text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/img2screen_options.h"
#include "fitter/fit_settings.h"
#if defined(BMP2SCREEN_TEXT)
#include "text/text.h"
#endif

using namespace bmp2screen;

namespace {

// Puts the program name in front as argv[0] and ends argv with a null pointer, as main receives
// it. The pointers lead into the strings of `words`, a copy owned by this call, so they stay valid
// while the parser runs. The count leaves the null out.
Result<Img2screenCommand> parsed(std::vector<std::string> words) {
    words.insert(words.begin(), "img2screen");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return parse_img2screen_arguments(static_cast<int>(words.size()), argv.data());
}

// When parsing fails, the failure is recorded and default options come back, so the test goes on
// and reports its other checks. A help or version request also fails here, because only a
// conversion carries options.
Img2screenOptions options_of(const std::vector<std::string>& words) {
    const auto command = parsed(words);
    EXPECT_TRUE(command.ok()) << (command.ok() ? "" : command.failure().message);
    if (!command.ok()) return {};
    EXPECT_EQ(command.value().request, Img2screenRequest::convert);
    return command.value().options;
}

// When the words are accepted, the result is an empty string, so any comparison with an expected
// message fails as well as the expectation here.
std::string refusal_of(const std::vector<std::string>& words) {
    const auto command = parsed(words);
    EXPECT_FALSE(command.ok()) << words.front();
    return command.ok() ? "" : command.failure().message;
}

}  // namespace

// "-" stands for standard input. `file_given` tells this implicit "-" apart from one that is
// written out, which sets it true.
TEST(Img2screenOptions, NoArgumentsReadStandardInputIntoADocument) {
    const Img2screenOptions o = options_of({});
    EXPECT_EQ(o.file, "-");
    EXPECT_FALSE(o.file_given);
    EXPECT_EQ(o.format, Img2screenFormat::document);
    EXPECT_EQ(o.output_file, "");
    EXPECT_EQ(o.max_pixels, default_most_pixels);
    EXPECT_FALSE(o.fitting_asked);
    EXPECT_FALSE(o.preview.form_given);
    EXPECT_EQ(o.preview.colour, PreviewColouring::auto_);
}

// After "--" every word is a file, so "--bmp" becomes the file name and the format stays document.
// An output name can be a separate word, joined to -o, or after "=", and "-" is accepted as one.
// Giving --bmp twice is no conflict. --color alone means always, and --preview alone leaves the
// form unset.
TEST(Img2screenOptions, FilesOutputsAndFormats) {
    EXPECT_EQ(options_of({"logo.png"}).file, "logo.png");
    EXPECT_EQ(options_of({"-"}).file, "-");
    EXPECT_TRUE(options_of({"-"}).file_given);
    EXPECT_EQ(options_of({"--", "--bmp"}).file, "--bmp");
    EXPECT_EQ(options_of({"--", "--bmp"}).format, Img2screenFormat::document);
    for (const auto& [words, output] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"-o", "a.xml"}, "a.xml"}, {{"-oa.xml"}, "a.xml"}, {{"--output=a.xml"}, "a.xml"},
             {{"--output", "-"}, "-"}})
        EXPECT_EQ(options_of(words).output_file, output) << words[0];
    EXPECT_EQ(options_of({"--bmp", "--bmp"}).format, Img2screenFormat::bmp);
    EXPECT_EQ(options_of({"--pbm"}).format, Img2screenFormat::pbm);
    const Img2screenOptions braille = options_of({"--preview=braille", "--color=never", "logo.png"});
    EXPECT_EQ(braille.format, Img2screenFormat::preview);
    EXPECT_TRUE(braille.preview.form_given);
    EXPECT_EQ(braille.preview.form, PreviewForm::braille);
    EXPECT_EQ(braille.preview.colour, PreviewColouring::never);
    EXPECT_EQ(braille.file, "logo.png");
    EXPECT_EQ(options_of({"--color"}).preview.colour, PreviewColouring::always);
    EXPECT_FALSE(options_of({"--preview"}).preview.form_given);
}

TEST(Img2screenOptions, PreviewAndColorTakeTheNextWordWhenItIsTheirs) {
    // As a yes-or-no setting does: the next word when it is one of the
    // option's names, else the word is the file.
    const Img2screenOptions braille = options_of({"--preview", "braille", "--color", "never", "logo.png"});
    EXPECT_EQ(braille.format, Img2screenFormat::preview);
    EXPECT_TRUE(braille.preview.form_given);
    EXPECT_EQ(braille.preview.form, PreviewForm::braille);
    EXPECT_EQ(braille.preview.colour, PreviewColouring::never);
    EXPECT_EQ(braille.file, "logo.png");
    // "logo.png" is neither a form nor a colouring, so neither option takes it, and it becomes the
    // file.
    const Img2screenOptions file = options_of({"--color", "--preview", "logo.png"});
    EXPECT_FALSE(file.preview.form_given);
    EXPECT_EQ(file.preview.colour, PreviewColouring::always);
    EXPECT_EQ(file.file, "logo.png");
    // A form given with "=" is complete, so the word that follows is the file even though it names
    // a form.
    const Img2screenOptions given = options_of({"--preview=blocks", "braille"});
    EXPECT_EQ(given.preview.form, PreviewForm::blocks);
    EXPECT_EQ(given.file, "braille");
    // "--" ends the options before --preview can look at the next word.
    EXPECT_EQ(options_of({"--preview", "--", "braille"}).file, "braille");
    // "auto" is taken as the colouring, so no file is given.
    EXPECT_EQ(options_of({"--color", "auto"}).preview.colour, PreviewColouring::auto_);
    EXPECT_FALSE(options_of({"--color", "auto"}).file_given);
    // --pbm takes no word, so a form's name after it is the file.
    EXPECT_EQ(options_of({"--pbm", "braille"}).file, "braille");
}

TEST(Img2screenOptions, SettingsByNameFromTheTable) {
    // "-5" is taken as the value of --brightness even though it starts with '-'. "+25" shows that
    // a sign is allowed.
    const Img2screenOptions o = options_of({"--contrast=+25", "--brightness", "-5", "--dither", "atkinson", "x.png"});
    EXPECT_TRUE(o.fitting_asked);
    EXPECT_EQ(o.settings.fit.contrast, 25);
    EXPECT_EQ(o.settings.fit.brightness, -5);
    EXPECT_EQ(o.settings.fit.dither, Dither::atkinson);
    EXPECT_EQ(o.file, "x.png");
    // A yes-or-no takes its next word only when it is one.
    EXPECT_TRUE(options_of({"--invert"}).settings.fit.invert);
    EXPECT_FALSE(options_of({"--invert", "false"}).settings.fit.invert);
    const Img2screenOptions then_file = options_of({"--invert", "x.png"});
    EXPECT_TRUE(then_file.settings.fit.invert);
    EXPECT_EQ(then_file.file, "x.png");
    // The largest count accepted is 1099511627776, which is 2^40, and the refusals below give the
    // same bound. A plus sign and leading zeros are read as in any whole number: "+5" is 5 and
    // "007" is 7.
    EXPECT_EQ(options_of({"--max-pixels=1000"}).max_pixels, 1000u);
    EXPECT_EQ(options_of({"--max-pixels", "1099511627776"}).max_pixels, std::uint64_t{1} << 40);
    EXPECT_EQ(options_of({"--max-pixels=+5"}).max_pixels, 5u);  // a whole number as every setting's
    EXPECT_EQ(options_of({"--max-pixels", "007"}).max_pixels, 7u);
#if defined(BMP2SCREEN_TEXT)
    // Text settings are not fit settings, so `fitting_asked` stays false, and no file is given.
    const Img2screenOptions text = options_of({"--font", "spleen-8x16", "--text", "Hi", "--text-place=+5"});
    ASSERT_EQ(text.settings.text.lines.size(), 1u);
    EXPECT_EQ(text.settings.text.lines[0].style.font, "spleen-8x16");
    EXPECT_FALSE(text.fitting_asked);
    EXPECT_FALSE(text.file_given);
#endif
}

// Help or version ends the reading at once, so the unknown --zoom and the extra words x and y
// after them are never looked at. An unknown option that comes before --help is still refused.
TEST(Img2screenOptions, HelpAndVersionEndTheReadingWhereTheyStand) {
    const auto help = parsed({"--help", "--zoom"});
    ASSERT_TRUE(help.ok());
    EXPECT_EQ(help.value().request, Img2screenRequest::help);
    const auto version = parsed({"logo.png", "--version", "x", "y"});
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(version.value().request, Img2screenRequest::version);
    EXPECT_EQ(refusal_of({"--zoom", "--help"}), "unknown option --zoom");
}

// Each case is expected to be refused with exactly this message. A control byte in an option's
// name comes back escaped as \x1B, and a trailing newline in a value comes back as \n.
// 1099511627777 is one past the limit. 9223372036854775808 is 2^63, one past what a signed 64-bit
// number holds.
TEST(Img2screenOptions, MistakesSayWhatIsWrong) {
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"a.png", "b.png"}, "more than one file given"},
        {{"--pbm", "--bmp"}, "--bmp and --pbm cannot be given together"},
        {{"--preview", "--bmp"}, "--bmp and --preview cannot be given together"},
        {{"--preview=dots"}, "--preview takes blocks or braille, not 'dots'"},
        {{"--color=yes"}, "--color takes auto, always or never, not 'yes'"},
        {{"-o"}, "-o needs a file name"},
        {{"-o", ""}, "-o needs a file name"},
        {{"--output="}, "--output needs a file name"},
        {{"--zoom=2"}, "unknown option --zoom=2"},
        {{"-x"}, "unknown option -x"},
        {{"--\x1b[2J"}, "unknown option --\\x1B[2J"},
        {{"--contrast"}, "--contrast needs a value: a whole number from -100 to 100"},
        {{"--contrast=+-5"}, "contrast \"+-5\" is not a whole number from -100 to 100"},
        {{"--invert=yes"}, "invert \"yes\" is not true or false"},
        {{"--max-pixels"}, "--max-pixels needs a value"},
        {{"--max-pixels=0"}, "max-pixels \"0\" is not a whole number from 1 to 1099511627776"},
        {{"--max-pixels", "+-5"}, "max-pixels \"+-5\" is not a whole number from 1 to 1099511627776"},
        {{"--max-pixels=1099511627777"}, "max-pixels \"1099511627777\" is not a whole number from 1 to 1099511627776"},
        {{"--max-pixels=9223372036854775808"},
         "max-pixels \"9223372036854775808\" is not a whole number from 1 to 1099511627776"},
        {{"--max-pixels=1\n"}, "max-pixels \"1\\n\" is not a whole number from 1 to 1099511627776"},
#if defined(BMP2SCREEN_TEXT)
        {{"--font", "spleen-8x16"}, "--font is for text, and no --text is given"},
        {{"--text"}, "--text needs a value: text in UTF-8"},
        {{"--text-align", "middle", "--text", "x"}, "text-align \"middle\" is not one of left, center, right"},
#endif
    };
    // The first word is printed with a failing case, to tell the cases apart.
    for (const auto& c : cases) EXPECT_EQ(refusal_of(c.words), c.message) << c.words[0];
}

TEST(Img2screenOptions, HelpListsEverySettingFromTheTables) {
    const std::string help = img2screen_help();
    // An `rfind` that starts at position 0 can only match there, so this checks that the help
    // begins with the usage line.
    EXPECT_EQ(help.rfind(img2screen_usage(), 0), 0u);
    EXPECT_EQ(img2screen_usage(), "Usage: img2screen [OPTIONS] [FILE]\n");
    for (const FitSetting& s : fit_settings_table()) {
        // A yes-or-no setting is listed with an optional value, and every other setting with a
        // required one.
        const std::string option = "\n  --" + std::string(s.name) + (s.kind == SettingKind::boolean ? "[=VALUE]" : "=VALUE");
        EXPECT_NE(help.find(option), std::string::npos) << s.name;
    }
#if defined(BMP2SCREEN_TEXT)
    for (const TextSetting& s : text_settings())
        EXPECT_NE(help.find("\n  --" + std::string(s.name) + "="), std::string::npos) << s.name;
#endif
    // Every line fits 79 columns; what wraps goes on under column 24, and
    // no word of what a setting takes is lost.
    std::string joined;
    // Splits the help into lines at each '\n'. The last find reaches the newline at the end of the
    // help, which is checked at the end of this test, and that ends the loop.
    for (std::size_t from = 0; from < help.size();) {
        const std::size_t end = help.find('\n', from);
        const std::string line = help.substr(from, end - from);
        std::size_t columns = 0;
        // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). For
        // example, "é" is the two bytes C3 A9 and counts as one column.
        for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
        EXPECT_LE(columns, 79u) << line;
        // A line indented by exactly 24 spaces continues the previous one. It is joined to it with
        // one space and without its indent, so each setting's wrapped description becomes a single
        // line in `joined`.
        if (line.starts_with(std::string(24, ' ')) && !line.starts_with(std::string(25, ' ')))
            joined.append(" ").append(line, 24);
        else
            joined.append("\n").append(line);
        from = end + 1;
    }
    // The search ends with "\n", which only the start of the next line in `joined` supplies. So
    // the takes-and-default text must end the setting's whole description, not only appear
    // somewhere in it.
    for (const FitSetting& s : fit_settings_table())
        EXPECT_NE(joined.find(fit_setting_takes(s) + (s.kind == SettingKind::boolean ? " (alone: true)" : "") +
                              "; default " + fit_setting_text(s, fit_setting_default(s)) + "\n"),
                  std::string::npos)
            << s.name;
#if defined(BMP2SCREEN_TEXT)
    // A setting of the text kind is found by its summary, and every other text setting by what it
    // takes and its default.
    for (const TextSetting& s : text_settings())
        EXPECT_NE(joined.find(s.kind == TextSettingKind::text ? std::string(s.summary)
                                                              : text_setting_takes(s) + "; default " +
                                                                    std::string(s.default_value)),
                  std::string::npos)
            << s.name;
#endif
    EXPECT_TRUE(help.ends_with("\n\nExit status: 0 on success, 1 on any failure.\n")) << help;
}
