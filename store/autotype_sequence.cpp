/*
 * Turns an auto-type text into a list of steps in one pass from left to right. The reader stands
 * at one position and decides by the character there: plain text runs up to the next brace, and a
 * braced name is looked up first as a field, then as a key, then as a delay. AddText joins
 * neighbouring text as it arrives, while the other steps are appended one by one. The first
 * mistake ends the reading with an exception, so a caller gets either the whole sequence or
 * nothing.
 */
#include "store/autotype_sequence.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return upper;
}

// Takes a position counted from 0 and reports it counted from 1: a stray brace at index 0 is "at
// character 1". Positions count bytes, so a UTF-8 letter of two bytes before the mistake moves the
// number by two.
[[noreturn]] void Refuse(std::size_t at, const std::string& why) {
    throw AutoTypeSequenceError("The auto-type sequence " + why + " (at character " + std::to_string(at + 1) + ").");
}

// Text after text grows the last step: "a{{}b" arrives as "a", "{" and "b" and ends as the single
// step "a{b".
void AddText(std::vector<AutoTypeStep>& steps, std::string_view text) {
    if (!steps.empty() && steps.back().kind == AutoTypeStep::Kind::Text) {
        steps.back().text += text;
        return;
    }
    AutoTypeStep step;
    step.text = text;
    steps.push_back(std::move(step));
}

}  // namespace

std::vector<AutoTypeStep> ReadAutoTypeSequence(std::string_view sequence) {
    static const std::pair<std::string_view, AutoTypeField> kFields[] = {
        {"USERNAME", AutoTypeField::UserName}, {"PASSWORD", AutoTypeField::Password},
        {"EMAIL", AutoTypeField::Email},       {"URL", AutoTypeField::Address},
        {"TITLE", AutoTypeField::SiteName},
    };
    static const std::pair<std::string_view, AutoTypeKey> kKeys[] = {
        {"TAB", AutoTypeKey::Tab},     {"ENTER", AutoTypeKey::Enter},         {"SPACE", AutoTypeKey::Space},
        {"BACKSPACE", AutoTypeKey::Backspace}, {"ESC", AutoTypeKey::Escape}, {"UP", AutoTypeKey::Up},
        {"DOWN", AutoTypeKey::Down},   {"LEFT", AutoTypeKey::Left},           {"RIGHT", AutoTypeKey::Right},
        {"HOME", AutoTypeKey::Home},   {"END", AutoTypeKey::End},             {"DELETE", AutoTypeKey::Delete},
    };
    std::vector<AutoTypeStep> steps;
    std::size_t at = 0;
    while (at < sequence.size()) {
        if (sequence[at] == '}') {
            // A lone closing brace stands for itself only as "{}}".
            Refuse(at, "has a \"}\" that closes nothing; write {}} for the brace");
        }
        if (sequence[at] != '{') {
            // Without a further brace the search gives npos, and the minimum turns that into the
            // end of the sequence.
            const std::size_t next = std::min(sequence.find_first_of("{}", at), sequence.size());
            AddText(steps, sequence.substr(at, next - at));
            at = next;
            continue;
        }
        // "{{}" and "{}}" are braces; the name of any other ends at the first "}".
        if (sequence.substr(at, 3) == "{{}" || sequence.substr(at, 3) == "{}}") {
            // The middle one of the three characters is the brace to type.
            AddText(steps, sequence.substr(at + 1, 1));
            at += 3;
            continue;
        }
        const std::size_t close = sequence.find('}', at);
        if (close == std::string_view::npos) Refuse(at, "has a \"{\" that is not closed");
        // The name is not trimmed, so "{ TAB}" is unknown, and so is the empty name of "{}".
        const std::string name = Upper(sequence.substr(at + 1, close - at - 1));
        AutoTypeStep step;
        if (const auto field = std::find_if(std::begin(kFields), std::end(kFields),
                                            [&](const auto& entry) { return entry.first == name; });
            field != std::end(kFields)) {
            step.kind = AutoTypeStep::Kind::Field;
            step.field = field->second;
        } else if (const auto key = std::find_if(std::begin(kKeys), std::end(kKeys),
                                                 [&](const auto& entry) { return entry.first == name; });
                   key != std::end(kKeys)) {
            step.kind = AutoTypeStep::Kind::Key;
            step.key = key->second;
        } else if (name.starts_with("DELAY ")) {
            const std::string digits = name.substr(6);
            // The length is checked before std::stoi runs, so it sees at most 99999 and cannot
            // overflow. "{DELAY 500}" leaves "500" here; a sign or a second space is refused as no
            // digit.
            if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(digits) > kLongestAutoTypeDelay)
                Refuse(at, "asks for a delay that is no number of milliseconds up to " +
                               std::to_string(kLongestAutoTypeDelay));
            step.kind = AutoTypeStep::Kind::Delay;
            step.delayMs = std::stoi(digits);
        } else {
            // Quotes the name as the user wrote it, not in the upper case used for the lookup.
            Refuse(at, "names \"{" + std::string(sequence.substr(at + 1, close - at - 1)) + "}\", which it does not know");
        }
        steps.push_back(std::move(step));
        at = close + 1;
    }
    return steps;
}
