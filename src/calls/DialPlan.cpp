/*
 * Rewrites a dialled number by the account's dial plan, a list of rules separated by "|". Each
 * rule is read into a pattern and its replacements, the pattern is translated into a regular
 * expression, and the first rule that matches the whole number decides the result. The order of
 * the rules therefore matters, and a broad rule placed early hides those after it.
 */
#include "calls/DialPlan.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace
{

struct DialRule {
    QString pattern; // in the dial-plan dialect
    QStringList replacements;
};

// Splits a rule into pattern and replacements, each "<match:replacement>" becoming a group in
// braces. "<0:0049>x." gives the pattern "{0}.*" and the replacement "0049", so "0301" is
// rewritten to "0049301".
DialRule ReadRule(const QString &text)
{
    DialRule rule;
    QString substitution;
    bool inSubstitution = false;
    for (const QChar c : text) {
        if (!inSubstitution) {
            if (c == QLatin1Char('<')) {
                inSubstitution = true;
                substitution.clear();
            } else {
                rule.pattern += c;
            }
            continue;
        }
        if (c != QLatin1Char('>')) {
            substitution += c;
            continue;
        }
        inSubstitution = false;
        const qsizetype colon = substitution.indexOf(QLatin1Char(':'));
        const QString replacement = colon < 0 ? QString() : substitution.mid(colon + 1);
        // Without a replacement the text is matched as ordinary pattern and its digits stay in the
        // number. With no colon the index is -1, for which left() returns the whole text.
        if (replacement.isEmpty()) {
            rule.pattern += substitution.left(colon);
        } else {
            rule.pattern += QLatin1Char('{') + substitution.left(colon) + QLatin1Char('}');
            rule.replacements << replacement;
        }
    }
    // The dots must become stars before each x becomes a dot; the other way round, the new dots
    // would turn into stars too.
    rule.pattern.replace(QLatin1Char('.'), QLatin1Char('*'))
        .replace(QLatin1Char('x'), QLatin1Char('.'))
        .replace(QLatin1Char('X'), QLatin1Char('.'));
    return rule;
}

// In the dialect braces capture and parentheses only group; in PCRE braces
// are counted repeats. Classes and escaped characters mean the same in both.
QString AnchoredPcre(const QString &pattern)
{
    QString pcre;
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // An escaped character is copied together with its backslash, so an escaped bracket or
        // brace neither opens a class nor makes a group.
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            pcre += c;
            pcre += pattern[++i];
        } else if (inClass) {
            inClass = c != QLatin1Char(']');
            pcre += c;
        } else if (c == QLatin1Char('[')) {
            inClass = true;
            pcre += c;
        } else if (c == QLatin1Char('{')) {
            pcre += QLatin1Char('(');
        } else if (c == QLatin1Char('}')) {
            pcre += QLatin1Char(')');
        } else if (c == QLatin1Char('(')) {
            // Plain parentheses must not capture, or they would shift the group numbers by which
            // the replacements are found.
            pcre += QLatin1StringView("(?:");
        } else {
            pcre += c;
        }
    }
    // Rules match the whole number.
    return QRegularExpression::anchoredPattern(pcre);
}

// The i-th replacement takes the place of the i-th capturing group.
QString Substituted(const QString &number, const QRegularExpressionMatch &match,
                    const QStringList &replacements)
{
    QString result;
    qsizetype copied = 0;
    for (int i = 0; i < replacements.size(); ++i) {
        const qsizetype start = match.capturedStart(i + 1);
        if (start < 0)
            continue; // an optional group that matched nothing has nothing to replace
        // a group nested in the previous one starts before what is copied
        result += number.mid(copied, std::max<qsizetype>(start - copied, 0)) + replacements[i];
        // The copy position never moves back, so a nested group cannot bring back digits that were
        // already replaced.
        copied = std::max(copied, match.capturedEnd(i + 1));
    }
    return result + number.mid(copied);
}

} // namespace

QString ApplyDialPlan(const QString &dialPlan, const QString &number)
{
    // Spaces and parentheses are stripped only at the two ends of the plan; those inside belong to
    // the rules.
    static const QRegularExpression enclosing(QStringLiteral(R"(^[ ()]+|[ ()]+$)"));
    const QString rules = QString(dialPlan).remove(enclosing);
    for (const QString &text : rules.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const DialRule rule = ReadRule(text);
        const QRegularExpression expression(AnchoredPcre(rule.pattern));
        // A rule that does not form a valid expression is passed over and the later ones still get
        // their turn.
        if (!expression.isValid())
            continue;
        const QRegularExpressionMatch match = expression.match(number);
        if (match.hasMatch())
            return Substituted(number, match, rule.replacements);
    }
    // An empty plan, or one in which no rule matches, leaves the number as dialled.
    return number;
}
