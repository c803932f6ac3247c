#pragma once

#include <QString>

// The text with invisible break opportunities (zero-width spaces) in each word too long for a
// line, such as a long file path or a fingerprint, so that a word-wrapping label shows it whole
// within its width instead of cutting it off or growing without bound. A path breaks after its
// separators and hyphens, a long stretch without one anywhere. In rich text only the text between the
// tags is touched and an entity (&lt;) stays whole, so escaped text stays escaped. Words of normal
// length are left as they are.
QString tvBreakableText(const QString &text, bool richText);
