// Numbers as text: engineering and fixed notation, strict parsing of typed
// numbers with warnings that name the field, lenient parsing of numbers read
// from files. Every conversion is independent of the C locale.
#pragma once

#include <string>

// Engineering notation with `digits` significant digits ("13.56e+6", "250e-9").
std::string FormatNumber(double v, int digits);
// Fixed notation with `decimals` decimals, trailing zeros trimmed when `trim`.
std::string FormatFixed(double v, int decimals, bool trim);
// Decimal text of an integer.
std::string IntToText(int value);

// One integer (within the range of int) and nothing else but white space.
bool TryParseInt(const std::string& text, int* out);
// One finite number and nothing else but white space.
bool TryParseDouble(const std::string& text, double* out);
// As above; on failure a warning (empty caption) names the field.
bool ParseIntOrWarn(const std::string& fieldName, const std::string& text, int* out);
bool ParseDoubleOrWarn(const std::string& fieldName, const std::string& text, double* out);
// The number at the start of the text; 0 when there is none. Never fails.
double ParseNumber(const std::string& text);

// Checked mathematical functions: they raise EMathError naming the function
// where the C library would report a domain or range error.
double CheckedLog10(double x);
double CheckedSqrt(double x);
double CheckedPow(double x, double y);
double CheckedExp(double x);
double CheckedAsin(double x);
