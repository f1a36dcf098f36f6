#pragma once
// XML Schema regular expressions in the platform's Perl-compatible engine.
// The two dialects differ: a schema pattern matches the whole value, "^"
// and "$" are ordinary characters, "." excludes line ends, \i \c \d \w and
// their complements are defined over Unicode, classes can be subtracted
// ("[a-z-[aeiou]]"), and there are no back-references, look-arounds or
// lazy quantifiers. The pattern is therefore parsed by the schema grammar
// and written out with every class as explicit code-point ranges.

#include <QString>
#include <QStringView>

#include <optional>

namespace velmo::xsd {

// The Perl-compatible pattern, anchored at both ends, that matches exactly
// what the schema pattern matches; nullopt (error set) when the text is not
// a schema pattern or uses a construct this system does not support
// (Unicode block escapes \p{IsBlock}).
std::optional<QString> PatternToPcre(QStringView pattern, QString* error = nullptr);

}  // namespace velmo::xsd
