#pragma once
// The number text of the script language, also used by the info panel and
// the text reports: a whole number (within 1e-9) is written as an integer,
// any other value with a precision chosen by its magnitude.

// Writes the text into buffer, which holds 256 bytes.
void EncodeNumber(char* buffer, float value);
