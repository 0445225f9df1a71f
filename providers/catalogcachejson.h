#pragma once

#include "providers/jsonlexer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <cstring>

// A single-pass reader of JSON text that accepts exactly what QJsonDocument::fromJson accepts and
// yields the same values, without building a document. Qt's leniencies are kept on purpose, so a
// cache file reads the same whichever of the two reads it: one leading UTF-8 BOM, numbers such as
// ".5" and "1.", raw control characters in strings, and an unknown escape standing for the escaped
// byte itself (as Latin-1). Once the text turns out malformed, every reader returns at once and
// finishedCleanly() reports it.
class JsonScanner {
public:
    // A number as QJsonValue holds it, with QJsonValue's conversions (default 0).
    struct Number {
        enum class Kind { None, Integer, Real };
        Kind kind = Kind::None;
        qint64 integer = 0;
        double real = 0.0;

        qint32 toInt() const; // integral values in range only
        qint64 toInteger() const; // integral values in range only
        double toDouble() const;
    };

    // An object member's name as it stands in the text.
    class Key {
    public:
        bool is(QLatin1StringView name) const
        {
            if (escaped)
                return escapedIs(name);
            return raw.size() == name.size() && std::memcmp(raw.data(), name.data(), size_t(raw.size())) == 0;
        }
        QString text() const;

    private:
        friend class JsonScanner;
        bool escapedIs(QLatin1StringView name) const;
        QByteArrayView raw;
        bool escaped = false;
        bool control = false;
    };

    enum class Kind { Object, Array, String, Number, Literal, End };

    explicit JsonScanner(QByteArrayView text);

    // Skips a leading BOM and white space; true when the top level is an object, to be read with
    // readObject().
    bool atDocumentObject();
    // True when everything read so far was well-formed and only white space follows.
    bool finishedCleanly();

    Kind peek();

    // Calls onMember(key) for every member; onMember consumes the value with exactly one of the
    // value readers. A value that is not an object is consumed and reads as an empty object.
    template <typename OnMember> void readObject(OnMember&& onMember);
    // Calls onElement() for every element, which consumes it. A non-array reads as an empty array.
    template <typename OnElement> void readArray(OnElement&& onElement);

    // A value that is not a string is consumed and reads as empty text.
    QString readString();
    // A value that is not a number is consumed and reads as Kind::None.
    Number readNumber();
    void skipValue();
    // Consumes a value and appends it to `out` in compact form.
    void copyValue(QByteArray& out);

private:
    using StringSpan = JsonLexer::StringSpan;

    bool fail();
    void skipSpace();
    bool enter(char open);
    void leave() { --depth; }
    bool readKey(Key& key);
    bool continues(char close);
    bool scanString(StringSpan& span);
    // Without `convert`, only checks that the number is one QJsonDocument accepts.
    Number scanNumber(bool* standardForm, bool convert);
    bool scanLiteral();
    void copyObject(QByteArray& out);
    void copyArray(QByteArray& out);
    void copyString(QByteArray& out);
    void copyNumber(QByteArray& out);

    const char* pos;
    const char* end;
    int depth = 0;
    bool broken = false;
};

// Appends JSON text in compact form; strings are escaped so that any QString, lone surrogates
// included, reads back unchanged.
namespace JsonText {
void appendString(QByteArray& out, QStringView text);
void appendKey(QByteArray& out, QStringView name);
void appendKey(QByteArray& out, QLatin1StringView name);
void appendInteger(QByteArray& out, qint64 value);
void appendReal(QByteArray& out, double value);
// A member after others: a comma, the key and the text.
void appendTextMember(QByteArray& out, QLatin1StringView key, QStringView value);
} // namespace JsonText

template <typename OnMember> void JsonScanner::readObject(OnMember&& onMember)
{
    if (peek() != Kind::Object) {
        skipValue();
        return;
    }
    if (!enter('{'))
        return;
    skipSpace();
    if (pos < end && *pos == '}') {
        ++pos;
        leave();
        return;
    }
    do {
        Key key;
        if (!readKey(key))
            return;
        onMember(static_cast<const Key&>(key));
        if (broken)
            return;
    } while (continues('}'));
    if (!broken)
        leave();
}

template <typename OnElement> void JsonScanner::readArray(OnElement&& onElement)
{
    if (peek() != Kind::Array) {
        skipValue();
        return;
    }
    if (!enter('['))
        return;
    skipSpace();
    if (pos < end && *pos == ']') {
        ++pos;
        leave();
        return;
    }
    do {
        onElement();
        if (broken)
            return;
    } while (continues(']'));
    if (!broken)
        leave();
}
