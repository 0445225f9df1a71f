#pragma once

#include "providers/jsonlexer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>

// A one-pass reader for the arrays of objects that an Xtream player API answers with, which the
// catalog mapping uses instead of building a QJsonDocument. It accepts a strict subset of what
// QJsonDocument::fromJson accepts and reproduces how the document would store and convert every
// value it reads. Anything outside that subset (exponents, very long numbers, unusual escapes, raw
// control characters, a byte order mark, deep nesting, escaped keys, another top level) makes it
// give up, and the caller maps through QJsonDocument instead, so both ways agree for every body.
// Bytes of malformed UTF-8 read as U+FFFD on both ways.
namespace XtreamJson {

// A member value as the reader saw it. Strings and numbers keep their place in the body and are
// converted only when a field needs them.
struct RawValue {
    enum class Kind : quint8 { Missing, Null, False, True, Number, String, Container };
    Kind kind = Kind::Missing;
    bool escaped = false; // a string with backslash escapes
    const char* text = nullptr;
    qsizetype size = 0;
};

class Reader {
public:
    explicit Reader(const QByteArray& body)
        : p(body.constData())
        , end(body.constData() + body.size())
    {
    }

    // Reads a body that is one array; every element yields one record through `build`, which gets
    // the values of the members named in `names` (null names match nothing; an element that is no
    // object has none of the members). False when the reader gave up.
    template <size_t N, typename Record, typename Build>
    bool readArrayOfObjects(const std::array<QLatin1String, N>& names, QList<Record>& records, Build build)
    {
        if (!take('['))
            return false;
        const char* const elementsStart = p;
        if (!take(']')) {
            do {
                if (records.size() == elementsBeforeEstimate)
                    reserveEstimate(records, elementsStart);
                std::array<RawValue, N> members {};
                skipWhitespace();
                if (p < end && *p == '{') {
                    if (!readObjectMembers(names, members))
                        return false;
                } else {
                    RawValue ignored;
                    if (!readValue(ignored, 1))
                        return false;
                }
                records.append(build(members));
            } while (take(','));
            if (!take(']'))
                return false;
        }
        skipWhitespace();
        return p == end;
    }

private:
    // After the first elements the list is sized for the rest of the body at their average size,
    // so that a catalog of 100,000 entries is not moved over and over while it grows. The cap
    // keeps a body of tiny elements after a few large ones from reserving more than a few times
    // its own size.
    static constexpr qsizetype elementsBeforeEstimate = 256;
    static constexpr qsizetype minBytesPerReservedElement = 64;

    template <typename Record> void reserveEstimate(QList<Record>& records, const char* elementsStart) const
    {
        const double perByte = double(records.size()) / double(qMax<qsizetype>(1, p - elementsStart));
        const qsizetype estimate = records.size() + qsizetype(double(end - p) * perByte * 1.0625);
        records.reserve(qMin(estimate, qsizetype(end - elementsStart) / minBytesPerReservedElement));
    }

    template <size_t N>
    bool readObjectMembers(const std::array<QLatin1String, N>& names, std::array<RawValue, N>& members)
    {
        ++p; // '{'
        if (take('}'))
            return true;
        do {
            RawValue key;
            RawValue value;
            if (!readMemberName(key) || !readValue(value, 2))
                return false;
            // A later member of the same name replaces an earlier one, as in QJsonObject.
            for (size_t i = 0; i < N; ++i) {
                if (!names[i].isNull() && names[i].size() == key.size
                    && std::equal(key.text, key.text + key.size, names[i].data())) {
                    members[i] = value;
                    break;
                }
            }
        } while (take(','));
        return take('}');
    }

    void skipWhitespace() { p = JsonLexer::skipWhitespace(p, end); }

    bool take(char c)
    {
        skipWhitespace();
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }

    bool readMemberName(RawValue& name);
    bool readValue(RawValue& value, int depth);
    bool readWord(const char* word);
    bool skipArray(int depth);
    bool skipObject(int depth);
    bool readNumber(RawValue& value);
    bool readString(RawValue& value);

    const char* p;
    const char* end;
};

// The readings of a raw value, equal to those of the QJsonValue the document would hold.
QString text(const RawValue& value);
QString identifier(const RawValue& value);
QString identifierText(const RawValue& value);
double number(const RawValue& value);
qint64 time(const RawValue& value);

// Category ids and container extensions repeat across a catalog: equal source bytes share one
// string, which saves an allocation per entry and the memory of the copies. Lives for one body.
class SharedTexts {
public:
    QString text(const RawValue& value);
    QString identifierText(const RawValue& value);

private:
    QHash<QByteArrayView, QString> texts;
    // Apart from the strings: the number 5.0 reads as 5, the string "5.0" as itself.
    QHash<QByteArrayView, QString> numbers;
};

} // namespace XtreamJson
