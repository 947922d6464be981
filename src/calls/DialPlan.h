#pragma once

#include <QString>

// Rewrites a number by an account's dial plan: rules separated by "|", each a
// pattern in which "x" is any character, "." repeats what precedes it and
// "<match:replacement>" swaps the matched text. Braces capture, parentheses
// only group, "[...]" is a class and a backslash escapes; a literal "*" or "+"
// needs its backslash. The first rule matching the whole number applies, and
// rules that are not valid patterns are skipped. Without a match the number
// comes back unchanged.
QString ApplyDialPlan(const QString &dialPlan, const QString &number);
