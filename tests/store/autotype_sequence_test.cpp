// Reading an auto-type sequence into its steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/autotype_sequence.h"

// How a step shows in a failure.
void PrintTo(const AutoTypeStep& step, std::ostream* out);
// GoogleTest finds this printer by argument-dependent lookup, so it stays in the global namespace
// beside AutoTypeStep; inside the anonymous namespace below it would not be found. The enums print
// as their numbers.
void PrintTo(const AutoTypeStep& step, std::ostream* out) {
    *out << "{" << int(step.kind) << " \"" << step.text << "\" " << int(step.field) << " " << int(step.key) << " "
         << step.delayMs << "}";
}

namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;
using Kind = AutoTypeStep::Kind;

// These four helpers fill a step by position: kind, text, field, key, delayMs. To reach a later
// member the earlier ones must be given too, so the UserName in Key and the UserName and Tab in
// Delay are mere fillers.
AutoTypeStep Text(const std::string& text) { return {Kind::Text, text}; }
AutoTypeStep Field(AutoTypeField field) { return {Kind::Field, "", field}; }
AutoTypeStep Key(AutoTypeKey key) { return {Kind::Key, "", AutoTypeField::UserName, key}; }
AutoTypeStep Delay(int ms) { return {Kind::Delay, "", AutoTypeField::UserName, AutoTypeKey::Tab, ms}; }

// Names are matched in any letter case. "{{}" stands for "{" and "{}}" for "}", and both melt into
// the text around them, so "a{{}b{}}c" is the single text step "a{b}c". A delay of 0 remains a
// step of its own, and an empty sequence gives no steps.
TEST(AutoTypeSequenceTest, ReadsFieldsKeysDelaysTextAndBraces) {
    const struct {
        const char* sequence;
        std::vector<AutoTypeStep> steps;
    } cases[] = {
        {"{USERNAME}{TAB}{PASSWORD}{ENTER}",
         {Field(AutoTypeField::UserName), Key(AutoTypeKey::Tab), Field(AutoTypeField::Password), Key(AutoTypeKey::Enter)}},
        {"{username}{Tab}{pAsSwOrD}", {Field(AutoTypeField::UserName), Key(AutoTypeKey::Tab), Field(AutoTypeField::Password)}},
        {"{EMAIL}{DELAY 500}{PASSWORD}{DELAY 0}",
         {Field(AutoTypeField::Email), Delay(500), Field(AutoTypeField::Password), Delay(0)}},
        {"{URL} {TITLE}", {Field(AutoTypeField::Address), Text(" "), Field(AutoTypeField::SiteName)}},
        {"login: {USERNAME}\xc3\xa9\xe2\x82\xac", {Text("login: "), Field(AutoTypeField::UserName), Text("\xc3\xa9\xe2\x82\xac")}},
        {"a{{}b{}}c", {Text("a{b}c")}},
        {"{{}{}}", {Text("{}")}},
        {"{ESC}{SPACE}{BACKSPACE}{UP}{DOWN}{LEFT}{RIGHT}{HOME}{END}{DELETE}",
         {Key(AutoTypeKey::Escape), Key(AutoTypeKey::Space), Key(AutoTypeKey::Backspace), Key(AutoTypeKey::Up),
          Key(AutoTypeKey::Down), Key(AutoTypeKey::Left), Key(AutoTypeKey::Right), Key(AutoTypeKey::Home),
          Key(AutoTypeKey::End), Key(AutoTypeKey::Delete)}},
        {"{DELAY 10000}", {Delay(10000)}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadAutoTypeSequence(c.sequence), c.steps) << c.sequence;
}

// Positions count from 1: "{USERNAME}" takes characters 1 to 10, so the unknown "{TABB}" is
// reported at 11, and the stray brace of "a}b" at 2. A delay of 10001 is one more than the highest
// accepted, and 99999999999 would not fit a 32-bit int, yet both must end in the same error.
TEST(AutoTypeSequenceTest, RefusesWhatItCannotReadAndSaysWhere) {
    const struct {
        const char* sequence;
        const char* error;
    } cases[] = {
        {"{USERNAME}{TABB}", "names \"{TABB}\", which it does not know (at character 11)"},
        {"{PASSWORD", "has a \"{\" that is not closed (at character 1)"},
        {"a}b", "has a \"}\" that closes nothing; write {}} for the brace (at character 2)"},
        {"{DELAY}", "does not know"},
        {"{DELAY 10001}", "asks for a delay that is no number of milliseconds up to 10000"},
        {"{DELAY -5}", "asks for a delay"},
        {"{DELAY 5s}", "asks for a delay"},
        {"{DELAY 99999999999}", "asks for a delay"},
        {"{}", "names \"{}\""},
    };
    // Each expected text is only a part of the message, so wording around it may change without
    // failing the test.
    for (const auto& c : cases)
        EXPECT_THAT([&] { ReadAutoTypeSequence(c.sequence); }, ThrowsMessage<AutoTypeSequenceError>(HasSubstr(c.error)))
            << c.sequence;
}

}  // namespace
