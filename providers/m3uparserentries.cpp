#include "providers/m3uparserentries.h"

#include "providers/m3utext.h"

#include <cstring>

namespace M3uParserEntries {

using namespace M3uText;

const QByteArrayView unnamedTitle("Unnamed");

namespace {

constexpr LowerAscii extm3uPrefix("#extm3u");
constexpr LowerAscii extvlcoptPrefix("#extvlcopt:");

QByteArrayView titleOf(QByteArrayView extinfLine)
{
    const char* const begin = extinfLine.data();
    const char* const end = begin + extinfLine.size();
    const void* const comma = memrchr(begin, ',', size_t(extinfLine.size()));
    if (comma == nullptr)
        return unnamedTitle;
    return trimmedView(QByteArrayView(static_cast<const char*>(comma) + 1, end));
}

// The text after `name=` when `option` (the part of an #EXTVLCOPT line after its colon) sets
// `name`, compared case-insensitively; a null view otherwise.
template <size_t N> QByteArrayView optionValue(QByteArrayView option, const LowerAscii<N>& name)
{
    const qsizetype length = qsizetype(N);
    if (option.size() <= length || option[length] != '=' || !startsWithAscii(option, name))
        return QByteArrayView();
    return option.sliced(length + 1);
}

// Only the two request headers are taken from #EXTVLCOPT; every other engine option a playlist
// names is ignored, since the engine would trust it (some write files).
void takeVlcOption(QByteArrayView line, Entry& pending)
{
    static constexpr LowerAscii userAgentOption("http-user-agent");
    static constexpr LowerAscii referrerOption("http-referrer");
    static constexpr LowerAscii refererOption("http-referer");
    const QByteArrayView option = trimmedView(line.sliced(qsizetype(extvlcoptPrefix.lower.size())));
    if (const QByteArrayView agent = optionValue(option, userAgentOption); !agent.isNull())
        pending.optionUserAgent = agent;
    else if (const QByteArrayView referrer = optionValue(option, referrerOption); !referrer.isNull())
        pending.optionReferrer = referrer;
    else if (const QByteArrayView referer = optionValue(option, refererOption); !referer.isNull())
        pending.optionReferrer = referer;
}

} // namespace

EntryReader::EntryReader(QByteArrayView text)
    : lineStart(text.data())
    , end(text.data() + text.size())
{
}

bool EntryReader::next(Entry& entry)
{
    Entry pending; // its #EXTINF line waits for a URL; null when none
    while (!finished) {
        const char* const lineEnd = findEither(lineStart, end, '\n', '\r');
        const QByteArrayView line = trimmedView(QByteArrayView(lineStart, lineEnd));
        // A CR LF pair leaves an empty line between its two breaks, skipped like any blank line.
        finished = lineEnd == end;
        lineStart = finished ? end : lineEnd + 1;
        if (line.isEmpty()) {
            // blank lines keep what is pending
        } else if (isExtinfLine(line)) {
            extinfSeen = true;
            const QByteArrayView title = titleOf(line);
            pending = title.isEmpty() ? Entry {} : Entry { line, title, {}, {}, {} };
        } else if (line[0] == '#') {
            if (!pending.extinfLine.isNull() && startsWithAscii(line, extvlcoptPrefix))
                takeVlcOption(line, pending);
            else if (!extinfSeen && headerLine.isNull() && startsWithAscii(line, extm3uPrefix))
                headerLine = line;
        } else if (!pending.extinfLine.isNull()) {
            pending.url = line;
            entry = pending;
            return true;
        }
    }
    return false;
}

} // namespace M3uParserEntries
