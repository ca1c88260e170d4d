#pragma once

#include <QString>
#include <string>

// The text rules every subsystem shares. Positions count characters (code
// points), from 1, so an accented letter is one character, never two bytes.
namespace oplever::text {

using Text = std::u32string;

Text toText(const QString& s);
QString toQString(const Text& s);

// Characters p to p+n-1 of s, fewer when s ends first, empty when p lies past
// the end. A count below 0 or a position below 1 is an argument failure.
Text substring(const Text& s, long long p, long long n);

// 1-based start of the first occurrence of t in s (exact comparison), 0 when absent.
long long position(const Text& s, const Text& t);

// The numeric value of a text: blanks, tabs and line feeds are ignored wherever
// they stand; an optional sign, digits with at most one "." and an optional
// exponent ("E" only, an optional sign, digits; a lowercase "e" ends the
// number) are read from the start, and reading stops at the first character
// that does not fit. A text that does not begin with a number has value 0.
// "." is the only decimal separator, whatever the locale.
double numericValue(const QString& s);

} // namespace oplever::text
