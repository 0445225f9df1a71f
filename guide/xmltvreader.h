#pragma once

#include "guide/xmltvtext.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

// A <channel> of an XMLTV guide; texts in UTF-8.
struct XmltvChannel {
    QByteArray id;
    QByteArrayList displayNames;
};

// A <programme>: times in UTC epoch seconds; the first title and description, cut to a bound.
struct XmltvProgramme {
    QByteArray channel;
    qint64 start = 0;
    std::optional<qint64> stop;
    QByteArray title;
    QByteArray description;
};

// Reads XMLTV as its bytes arrive, keeping only what an unfinished construct needs: the file is
// never whole in memory and no text is decoded beyond the few elements a guide is made of. No DTD
// is read, so no entity beyond the predefined five and character references is expanded.
class XmltvReader {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void channel(const XmltvChannel& channel) = 0;
        virtual void programme(const XmltvProgramme& programme) = 0;
    };

    static constexpr qsizetype titleLimit = 1024;
    static constexpr qsizetype descriptionLimit = 8192;
    static constexpr qsizetype nameLimit = 1024;

    explicit XmltvReader(Handler& handler);

    // False once the text turned out not to be XMLTV (see errorText()).
    bool feed(QByteArrayView bytes);
    // The end of the text. False when it held no XMLTV; a guide that ends before its root element
    // does keeps what was complete, and wasCut() tells.
    bool finish();

    bool wasCut() const { return cut; }
    QString errorText() const { return error; }

private:
    enum class State { Text, Comment, CData, Declaration, Done };
    enum class Element { None, Channel, Programme };

    bool process(bool atEnd);
    bool scanText(bool atEnd);
    bool scanMarkup(bool atEnd);
    bool skipUntil(QByteArrayView terminator, bool collect);
    bool skipDeclaration();
    bool instruction(bool atEnd);
    bool endTag();
    bool startTag();
    bool openElement(QByteArrayView name, QByteArrayView attributes, bool selfClosing);
    void closeElement();
    void startCapture(QByteArray* target, qsizetype limit);
    void endCapture();
    void emitProgramme(QByteArrayView attributes);
    QByteArray attribute(QByteArrayView attributes, QByteArrayView name) const;
    // The value of a time attribute, without a copy when it has nothing to expand; valid while
    // `attributes` is.
    QByteArray timeAttribute(QByteArrayView attributes, QByteArrayView name) const;
    static std::optional<QByteArrayView> rawAttribute(QByteArrayView attributes, QByteArrayView name);
    bool fail(const QString& text);

    Handler& handler;
    QByteArray buffer;
    qsizetype pos = 0;
    State state = State::Text;
    TextEncoding encoding = TextEncoding::Utf8;
    bool atStart = true;
    bool sawRoot = false;
    bool cut = false;
    bool failed = false;
    QString error;
    int depth = 0;
    // Within <!DOCTYPE ...>: the open '[' and the quote being read.
    int declarationBrackets = 0;
    char declarationQuote = 0;

    Element element = Element::None;
    XmltvChannel channel;
    XmltvProgramme programme;
    QByteArray programmeAttributes;
    bool haveTitle = false;
    bool haveDescription = false;
    QByteArray nameText;
    QByteArray* capture = nullptr;
    qsizetype captureLimit = 0;
    int captureDepth = 0;
};
