// Polish numbers agree with their noun: one helper chooses the form for every
// count the program writes ("1 wpis", "2 wpisy", "5 wpisów", "22 wpisy";
// "do 1 odbiorcy", "do 2 odbiorców").
//
// A noun has three forms after a number: the one of exactly 1, the "few"
// form of numbers ending in 2, 3 or 4 (but not 12, 13 or 14) and the "many"
// form of all others (0, 5–21, 25–31, ...). The forms depend on the case the
// sentence puts the noun in, so each text names its own three forms; the
// usual ones are below.
//
//     CountText(22, kEntries)             → "22 wpisy"
//     "do " + CountText(1, kRecipientsGenitive) → "do 1 odbiorcy"
//
// Negative numbers take the form of their absolute value.
#pragma once

#include <cstdint>
#include <string>

struct TPluralForms {
    const char* One;   // 1 wpis
    const char* Few;   // 2 wpisy
    const char* Many;  // 5 wpisów
};

// "wpis", "wpisy", "wpisów": entries of a list, as the subject of a sentence.
inline constexpr TPluralForms kEntries{"wpis", "wpisy", "wpisów"};
// "do 1 odbiorcy", "do 2 odbiorców": recipients after "do", "z", "dla".
inline constexpr TPluralForms kRecipientsGenitive{"odbiorcy", "odbiorców", "odbiorców"};
// "1 odbiorca", "2 odbiorcy", "5 odbiorców": recipients as the subject.
inline constexpr TPluralForms kRecipients{"odbiorca", "odbiorcy", "odbiorców"};
// "1 inny", "2 inne", "5 innych": the others not named.
inline constexpr TPluralForms kOthers{"inny", "inne", "innych"};

// The noun's form that agrees with n.
const char* PluralForm(int64_t n, const TPluralForms& forms);
// The number and the noun's form that agrees with it: "22 wpisy".
std::string CountText(int64_t n, const TPluralForms& forms);
