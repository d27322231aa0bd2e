// What auto-type types into the window in front: a sequence of the site's
// fields, keys, plain text and pauses, written as a text such as
// "{USERNAME}{TAB}{PASSWORD}{ENTER}".
//
// The syntax: a name in braces is a field or a key, anything else is typed as
// it stands. Names are read without regard to case.
//   {USERNAME} {PASSWORD} {EMAIL} {URL} {TITLE}   the site's fields
//   {TAB} {ENTER} {SPACE} {BACKSPACE} {ESC} {UP} {DOWN} {LEFT} {RIGHT}
//   {HOME} {END} {DELETE}                        keys
//   {DELAY 500}                                  waits 500 ms (at most 10 s)
//   {{} {}}                                      a brace
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/store_errors.h"

// The sequence when none is set: user name, Tab, password, Enter.
inline constexpr std::string_view kDefaultAutoTypeSequence = "{USERNAME}{TAB}{PASSWORD}{ENTER}";
// The longest pause one {DELAY} may ask for, in milliseconds.
constexpr int kLongestAutoTypeDelay = 10000;

enum class AutoTypeField { UserName, Password, Email, Address, SiteName };
enum class AutoTypeKey { Tab, Enter, Space, Backspace, Escape, Up, Down, Left, Right, Home, End, Delete };

struct AutoTypeStep {
    enum class Kind { Text, Field, Key, Delay } kind = Kind::Text;
    std::string text;  // Kind::Text: UTF-8
    AutoTypeField field = AutoTypeField::UserName;
    AutoTypeKey key = AutoTypeKey::Tab;
    int delayMs = 0;
    bool operator==(const AutoTypeStep&) const = default;
};

// A sequence that cannot be read; what() says where and why.
class AutoTypeSequenceError : public StoreError {
public:
    using StoreError::StoreError;
};

// The steps of a sequence, neighbouring text joined into one step. Throws
// AutoTypeSequenceError for an unknown name, a brace left open or a delay
// that is no number of milliseconds up to kLongestAutoTypeDelay.
std::vector<AutoTypeStep> ReadAutoTypeSequence(std::string_view sequence);
