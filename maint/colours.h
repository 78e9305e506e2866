// The colour codes of Pelmaint's screens, by what they show.  A code's ones
// digit is the colour (6 yellow, 7 white, ...), its tens digit the effects
// (1 reverse, 2 blink, 3 both).
#pragma once

constexpr int COLOUR_TEXT = 7;         // white: screen texts, a field once left
constexpr int COLOUR_DONE = 6;         // yellow: the text that ends a job
constexpr int COLOUR_SHADOW = 10;      // black, reverse: the message box's shadow
constexpr int COLOUR_BOX = 12;         // red, reverse: the message box and its text
constexpr int COLOUR_FIELD = 14;       // green, reverse: a name field
constexpr int COLOUR_HIGHLIGHT = 16;   // yellow, reverse: the menu bar, the copy's target field
constexpr int COLOUR_BOX_PROMPT = 32;  // red, reverse, blinking: the message box's key prompt
constexpr int COLOUR_KEY_PROMPT = 35;  // cyan, reverse, blinking: a job's key prompt
constexpr int COLOUR_QUESTION = 36;    // yellow, reverse, blinking: the Y/N question
