/*
 * Reads an XMLTV guide in pieces of any size and hands channels and programmes to a handler as
 * their elements close. feed() appends to a buffer, process() runs the scanner for the current
 * state from pos on, and bytes that cannot be judged yet stay for the next piece. Tags lead
 * through startTag() and endTag() to openElement() and closeElement(), which count the depth and
 * switch the capture of names, titles and descriptions on and off. finish() has to follow the last
 * piece: it settles what was left waiting and tells a guide that was cut off from one that is no
 * XMLTV.
 */
#include "guide/xmltvreader.h"

#include "guide/xmltvtime.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// Longer tags than these are no guide's: the reader stops rather than keep them.
constexpr qsizetype tagLimit = 1024 * 1024;
constexpr qsizetype attributeLimit = 1024;
constexpr int displayNamesLimit = 32;
// Enough to tell "<![CDATA[" from other markup.
constexpr qsizetype markupLookahead = 9;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameEnd(char c)
{
    return isSpace(c) || c == '/' || c == '>';
}

qsizetype find(QByteArrayView haystack, qsizetype from, char c)
{
    if (from >= haystack.size())
        return -1;
    const void* found = std::memchr(haystack.data() + from, c, static_cast<size_t>(haystack.size() - from));
    return found ? static_cast<const char*>(found) - haystack.data() : -1;
}

// The first `c` in [from, end), or `end` when there is none.
qsizetype findBefore(QByteArrayView text, qsizetype from, qsizetype end, char c)
{
    const qsizetype found = find(text.first(end), from, c);
    return found < 0 ? end : found;
}

// The '>' that ends a start tag beginning at `from`, past quoted attribute values. Each byte is
// looked at a bounded number of times, however many attributes the tag has.
qsizetype tagEnd(QByteArrayView text, qsizetype from)
{
    qsizetype at = from;
    qsizetype end = -1;
    qsizetype doubleQuote = -1;
    qsizetype singleQuote = -1;
    for (;;) {
        // The three positions are kept between rounds and sought again only once `at` has passed
        // them. In a="x>y"> the first '>' found lies inside the quotes; after the closing quote
        // `at` is beyond it, so the search goes on to the last one.
        if (end < at) {
            end = find(text, at, '>');
            if (end < 0)
                return -1;
        }
        if (doubleQuote < at)
            doubleQuote = findBefore(text, at, end, '"');
        if (singleQuote < at)
            singleQuote = findBefore(text, at, end, '\'');
        // A quote that was not found equals `end`, so when neither kind comes before the '>', that
        // '>' ends the tag.
        const qsizetype open = std::min(doubleQuote, singleQuote);
        if (open >= end)
            return end;
        const qsizetype close = find(text, open + 1, text[open]);
        if (close < 0)
            return -1;
        at = close + 1;
    }
}

QString notXmltvText()
{
    return QCoreApplication::translate("XmltvReader", "The guide is not an XMLTV file.");
}

} // namespace

XmltvReader::XmltvReader(Handler& handler)
    : handler(handler)
{
}

bool XmltvReader::feed(QByteArrayView bytes)
{
    if (failed)
        return false;
    if (state == State::Done)
        return true;
    buffer.append(bytes);
    const bool ok = process(false);
    // Only now do the bytes move: views into the buffer hold while process() runs and not beyond
    // it.
    buffer.remove(0, pos);
    pos = 0;
    return ok;
}

bool XmltvReader::finish()
{
    if (failed)
        return false;
    // With atEnd set, the scanners stop waiting for bytes that could complete a byte order mark, a
    // reference or a short piece of markup.
    if (state != State::Done && !process(true))
        return false;
    buffer.clear();
    pos = 0;
    if (!sawRoot)
        return fail(notXmltvText());
    // The root was opened but never closed. This is not a failure: what was handed over before the
    // break still counts, and only the flag tells of it.
    cut = state != State::Done;
    return true;
}

bool XmltvReader::process(bool atEnd)
{
    while (pos < buffer.size() && !failed) {
        bool progressed = false;
        switch (state) {
        case State::Text:
            progressed = scanText(atEnd);
            break;
        case State::Comment:
            progressed = skipUntil("-->", false);
            break;
        case State::CData:
            progressed = skipUntil("]]>", true);
            break;
        case State::Declaration:
            progressed = skipDeclaration();
            break;
        case State::Done:
            pos = buffer.size();
            return true;
        }
        // A scanner returns false both when it needs more bytes and when it has failed; the
        // `failed` flag tells the two apart below.
        if (!progressed)
            break;
    }
    return !failed;
}

bool XmltvReader::scanText(bool atEnd)
{
    if (atStart) {
        // A byte order mark may be split between pieces, so fewer than three bytes are left to
        // wait.
        if (buffer.size() - pos < 3 && !atEnd)
            return false;
        if (QByteArrayView(buffer).sliced(pos).startsWith("\xef\xbb\xbf"))
            pos += 3;
    }
    const qsizetype lt = find(buffer, pos, '<');
    qsizetype textEnd = lt < 0 ? buffer.size() : lt;
    // A reference split by the end of the piece waits for the rest.
    if (lt < 0 && capture && !atEnd) {
        // With "Q &am" at the end of a piece, "Q " is taken and "&am" waits for its semicolon.
        // Once 16 bytes have followed without one, the ampersand is no longer held back.
        const qsizetype amp = QByteArrayView(buffer).sliced(pos).lastIndexOf('&');
        if (amp >= 0 && buffer.indexOf(';', pos + amp) < 0 && buffer.size() - (pos + amp) < 16)
            textEnd = pos + amp;
    }
    const QByteArrayView text = QByteArrayView(buffer).sliced(pos, textEnd - pos);
    if (capture) {
        appendXmlText(*capture, text, encoding, captureLimit);
    } else if (depth == 0 && !text.trimmed().isEmpty()) {
        // Before the root only blank text may stand, so an answer in JSON, for one, is refused
        // here without waiting for a tag.
        return fail(notXmltvText());
    }
    pos = textEnd;
    if (lt < 0)
        return false;
    return scanMarkup(atEnd);
}

bool XmltvReader::scanMarkup(bool atEnd)
{
    const QByteArrayView rest = QByteArrayView(buffer).sliced(pos);
    // Most markup is tags: they need no lookahead.
    if (rest.size() >= 2 && rest[1] != '!' && rest[1] != '?')
        return rest[1] == '/' ? endTag() : startTag();
    // A lone "<" or "<!" at the end of a piece can still become a comment, a CDATA section or a
    // declaration.
    if (rest.size() < markupLookahead && !atEnd)
        return false;
    if (rest.startsWith("<!--")) {
        pos += 4;
        state = State::Comment;
        return true;
    }
    if (rest.startsWith("<![CDATA[")) {
        pos += markupLookahead;
        state = State::CData;
        return true;
    }
    if (rest.startsWith("<!")) {
        pos += 2;
        declarationBrackets = 0;
        declarationQuote = 0;
        state = State::Declaration;
        return true;
    }
    if (rest.startsWith("<?"))
        return instruction(atEnd);
    if (rest.startsWith("</"))
        return endTag();
    return startTag();
}

bool XmltvReader::skipUntil(QByteArrayView terminator, bool collect)
{
    const QByteArrayView rest = QByteArrayView(buffer).sliced(pos);
    const qsizetype found = rest.indexOf(terminator);
    // Without the terminator, all but its length less one is surely inside.
    const qsizetype inside = found >= 0 ? found : std::max<qsizetype>(0, rest.size() - terminator.size() + 1);
    // CDATA goes to the same target as the text around it, so a title made of both comes out as
    // one.
    if (collect && capture)
        appendRawText(*capture, rest.first(inside), encoding, captureLimit);
    // With "ab--" left and "-->" sought, 4 - 3 + 1 = 2 bytes are passed and "--" stays, so that a
    // ">" at the head of the next piece still ends the comment.
    pos += inside;
    if (found < 0)
        return false;
    pos += terminator.size();
    state = State::Text;
    return true;
}

// The position, the open quote and the bracket count outlive the call, so a declaration may span
// pieces without being read twice. In <!DOCTYPE tv [<!ELEMENT tv ANY>]> the first '>' stands at
// bracket count 1 and is passed over; the last one ends the declaration.
bool XmltvReader::skipDeclaration()
{
    // <!DOCTYPE ...> with an internal subset in brackets: skipped whole, nothing of it is defined.
    for (; pos < buffer.size(); ++pos) {
        const char c = buffer[pos];
        if (declarationQuote) {
            if (c == declarationQuote)
                declarationQuote = 0;
        } else if (c == '"' || c == '\'') {
            declarationQuote = c;
        } else if (c == '[') {
            ++declarationBrackets;
        } else if (c == ']') {
            declarationBrackets = std::max(0, declarationBrackets - 1);
        } else if (c == '>' && declarationBrackets == 0) {
            ++pos;
            atStart = false;
            state = State::Text;
            return true;
        }
    }
    return false;
}

bool XmltvReader::instruction(bool atEnd)
{
    const qsizetype end = buffer.indexOf("?>", pos + 2);
    if (end < 0) {
        if (buffer.size() - pos > tagLimit || atEnd)
            return fail(notXmltvText());
        return false;
    }
    const QByteArrayView body = QByteArrayView(buffer).sliced(pos + 2, end - pos - 2);
    // The encoding counts only before other tags or instructions have been read. The check of the
    // fourth character keeps <?xml-stylesheet ...?> from being taken for the XML declaration.
    if (atStart && body.startsWith("xml") && (body.size() == 3 || isSpace(body[3])))
        encoding = textEncodingNamed(attribute(body.sliced(3), "encoding"));
    atStart = false;
    pos = end + 2;
    return true;
}

// The name is not compared with the open element's: an end tag closes whatever is innermost, by
// depth alone.
bool XmltvReader::endTag()
{
    const qsizetype end = find(buffer, pos, '>');
    if (end < 0) {
        if (buffer.size() - pos > tagLimit)
            return fail(notXmltvText());
        return false;
    }
    pos = end + 1;
    closeElement();
    return true;
}

bool XmltvReader::startTag()
{
    const qsizetype end = tagEnd(buffer, pos + 1);
    if (end < 0) {
        // An unfinished tag stays in the buffer with pos still at its '<', and is scanned afresh
        // with the next piece until it outgrows the limit.
        if (buffer.size() - pos > tagLimit)
            return fail(notXmltvText());
        return false;
    }
    const QByteArrayView inner = QByteArrayView(buffer).sliced(pos + 1, end - pos - 1);
    pos = end + 1;
    atStart = false;
    const bool selfClosing = inner.endsWith('/');
    const QByteArrayView content = selfClosing ? inner.chopped(1) : inner;
    qsizetype nameEnd = 0;
    while (nameEnd < content.size() && !isNameEnd(content[nameEnd]))
        ++nameEnd;
    if (nameEnd == 0)
        return fail(notXmltvText());
    return openElement(content.first(nameEnd), content.sliced(nameEnd), selfClosing);
}

bool XmltvReader::openElement(QByteArrayView name, QByteArrayView attributes, bool selfClosing)
{
    // The depth is the number of elements already open: 0 for the root, 1 for channels and
    // programmes, 2 for their children. Other elements are merely counted, so that their end tags
    // match up.
    if (depth == 0) {
        if (name != "tv")
            return fail(notXmltvText());
        sawRoot = true;
    } else if (depth == 1 && name == "channel") {
        element = Element::Channel;
        channel = XmltvChannel { attribute(attributes, "id"), {} };
    } else if (depth == 1 && name == "programme") {
        element = Element::Programme;
        // Kept past the end of this piece of text; the capacity stays from one programme to the next.
        programmeAttributes.truncate(0);
        programmeAttributes.append(attributes);
        programme.title.clear();
        programme.description.clear();
        haveTitle = haveDescription = false;
    } else if (depth == 2 && !selfClosing && !capture) {
        if (element == Element::Channel && name == "display-name" && channel.displayNames.size() < displayNamesLimit)
            startCapture(&nameText, nameLimit);
        else if (element == Element::Programme && name == "title" && !haveTitle)
            startCapture(&programme.title, titleLimit);
        else if (element == Element::Programme && name == "desc" && !haveDescription)
            startCapture(&programme.description, descriptionLimit);
    }
    ++depth;
    // Takes the same way as an end tag, so a programme written as a single self-closing tag is
    // still handed over.
    if (selfClosing)
        closeElement();
    return true;
}

void XmltvReader::closeElement()
{
    // An end tag before the root has nothing to close.
    if (depth == 0)
        return;
    --depth;
    // A title sets captureDepth to 3. An element nested in it raises the depth to 4 and its end
    // brings it back to 3, so the capture goes on; the title's own end gives 2 and finishes it.
    if (capture && depth < captureDepth)
        endCapture();
    if (depth == 1 && element == Element::Channel) {
        handler.channel(channel);
        element = Element::None;
    } else if (depth == 1 && element == Element::Programme) {
        emitProgramme(programmeAttributes);
        element = Element::None;
    } else if (depth == 0) {
        // Closing the root ends the reading: later bytes are ignored, by process() and by further
        // calls of feed().
        state = State::Done;
    }
}

void XmltvReader::startCapture(QByteArray* target, qsizetype limit)
{
    // Clearing matters for nameText, which is reused from one display name to the next.
    target->clear();
    capture = target;
    captureLimit = limit;
    captureDepth = depth + 1;
}

void XmltvReader::endCapture()
{
    *capture = finishedText(std::move(*capture));
    if (capture == &nameText) {
        if (!nameText.isEmpty())
            channel.displayNames.append(nameText);
    } else if (capture == &programme.title) {
        // Set even when the text is empty, so a later title does not replace it. A self-closing
        // title starts no capture and leaves the place open for the next.
        haveTitle = true;
    } else {
        haveDescription = true;
    }
    capture = nullptr;
}

void XmltvReader::emitProgramme(QByteArrayView attributes)
{
    const std::optional<qint64> start = parseXmltvTime(timeAttribute(attributes, "start"));
    // A programme without a readable start cannot be placed and is dropped; one without a stop is
    // passed on with no value there.
    if (!start)
        return;
    programme.channel = attribute(attributes, "channel");
    programme.start = *start;
    programme.stop = parseXmltvTime(timeAttribute(attributes, "stop"));
    handler.programme(programme);
}

QByteArray XmltvReader::attribute(QByteArrayView attributes, QByteArrayView name) const
{
    const std::optional<QByteArrayView> raw = rawAttribute(attributes, name);
    if (!raw)
        return {};
    QByteArray value;
    appendXmlText(value, *raw, encoding, attributeLimit);
    return finishedText(std::move(value));
}

QByteArray XmltvReader::timeAttribute(QByteArrayView attributes, QByteArrayView name) const
{
    // Times are digits and signs: read in place unless a reference needs expanding.
    const std::optional<QByteArrayView> raw = rawAttribute(attributes, name);
    // The array only points at the attribute bytes and does not own them, so it has to be used
    // before programmeAttributes changes; emitProgramme() parses it at once.
    if (raw && !raw->contains('&'))
        return QByteArray::fromRawData(raw->data(), raw->size());
    return attribute(attributes, name);
}

std::optional<QByteArrayView> XmltvReader::rawAttribute(QByteArrayView attributes, QByteArrayView name)
{
    qsizetype at = 0;
    while (at < attributes.size()) {
        while (at < attributes.size() && isSpace(attributes[at]))
            ++at;
        const qsizetype nameStart = at;
        while (at < attributes.size() && attributes[at] != '=' && !isSpace(attributes[at]))
            ++at;
        const QByteArrayView found = attributes.sliced(nameStart, at - nameStart);
        while (at < attributes.size() && (isSpace(attributes[at]) || attributes[at] == '='))
            ++at;
        // A value without quotes ends the search, and attributes after it are not found: in id=5
        // x="1" neither name gives a value.
        if (at >= attributes.size() || (attributes[at] != '"' && attributes[at] != '\''))
            return std::nullopt;
        const qsizetype close = attributes.indexOf(attributes[at], at + 1);
        if (close < 0)
            return std::nullopt;
        // Compared only after the whole value has been stepped over, so a name that occurs inside
        // another attribute's value is not mistaken for an attribute.
        if (found == name)
            return attributes.sliced(at + 1, close - at - 1);
        at = close + 1;
    }
    return std::nullopt;
}

// Failure is final: feed() and finish() return false from then on. Returning false here lets a
// scanner record the error and leave in one statement.
bool XmltvReader::fail(const QString& text)
{
    error = text;
    failed = true;
    return false;
}
