#include "m3uparser.h"

#include <QHash>
#include <QStringView>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const QString extinfTag = QStringLiteral("#EXTINF");
const QString groupTitleAttr = QStringLiteral("group-title");
const QString tvgLogoAttr = QStringLiteral("tvg-logo");
const QString unnamedTitle = QStringLiteral("Unnamed");
const QString uncategorizedGroup = QStringLiteral("Uncategorized");

// Position of the first `c` in [from, end), or `end`. Qt's own search costs a call per quote,
// which dominates on attribute-rich lines.
const QChar* findChar(const QChar* from, const QChar* end, char16_t c)
{
    const QChar* p = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
    for (; end - p >= 8; p += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, wanted));
        if (mask != 0)
            return p + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    }
#endif
    while (p < end && p->unicode() != c)
        ++p;
    return p;
}

bool sameText(QStringView a, QStringView b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(QChar)) == 0;
}

// The value of the first `attr="..."` anywhere in the line (the name is not anchored, so
// xgroup-title also matches group-title), up to the next double quote, as written. A null view
// when there is none. Every occurrence of `attr="` ends in its own quote, so the first quote that
// completes one marks the leftmost occurrence; if that one has no closing quote, no later one can.
QStringView findAttr(QStringView line, QStringView attr)
{
    const qsizetype prefix = attr.size() + 1; // attr and '='
    const QChar* const begin = line.data();
    const QChar* const end = begin + line.size();
    for (const QChar* quote = findChar(begin, end, u'"'); quote != end; quote = findChar(quote + 1, end, u'"')) {
        // Most quotes close a value or open another attribute: the last letter of the name
        // rejects those before a full comparison.
        if (quote - begin >= prefix && quote[-1] == u'=' && (attr.isEmpty() || quote[-2] == attr.back())
            && sameText(QStringView(quote - prefix, attr.size()), attr)) {
            const QChar* const close = findChar(quote + 1, end, u'"');
            return close == end ? QStringView() : QStringView(quote + 1, close);
        }
    }
    return QStringView();
}

QString extractAttr(const QString& line, const QString& attr)
{
    return findAttr(line, attr).toString();
}

// Case-insensitive "#EXTINF" prefix. ASCII letters fold by themselves; anything else goes
// through Qt's own comparison so that the result never depends on the shortcut.
bool isExtinfLine(QStringView line)
{
    if (line.size() < extinfTag.size() || line[0] != u'#')
        return false;
    static constexpr char16_t lowerTag[] = u"#extinf";
    for (qsizetype i = 1; i < extinfTag.size(); ++i) {
        const char16_t c = line[i].unicode();
        if (c >= 0x80)
            return line.startsWith(extinfTag, Qt::CaseInsensitive);
        if ((c | 0x20) != lowerTag[i])
            return false;
    }
    return true;
}

// The title after the last comma, trimmed; "Unnamed" without a comma; empty when the entry has
// no usable title.
QStringView titleOf(QStringView extinfLine)
{
    const QChar* const begin = extinfLine.data();
    const QChar* afterComma = begin + extinfLine.size();
    while (afterComma != begin && afterComma[-1] != u',')
        --afterComma;
    if (afterComma == begin)
        return unnamedTitle;
    return QStringView(afterComma, begin + extinfLine.size()).trimmed();
}

// Position of the next CR or LF at or after `from`.
const QChar* findLineBreak(const QChar* from, const QChar* end)
{
    const QChar* p = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16('\n');
    const __m128i cr = _mm_set1_epi16('\r');
    for (; end - p >= 8; p += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, lf), _mm_cmpeq_epi16(chunk, cr)));
        if (mask != 0)
            return p + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    }
#endif
    for (; p < end; ++p) {
        if (*p == u'\n' || *p == u'\r')
            return p;
    }
    return end;
}

// An #EXTINF line and the URL line that consumed it: views into the parsed text.
struct Entry {
    QStringView extinfLine;
    QStringView url;
};

// First pass: pair #EXTINF lines with their URL lines. Only the pairs are kept, so that the
// records can be built afterwards into lists of exactly the right size.
QList<Entry> pairEntries(QStringView text)
{
    QList<Entry> entries;
    QStringView pending; // the #EXTINF line whose title is waiting for a URL; null when none
    const QChar* const end = text.data() + text.size();
    const QChar* lineStart = text.data();
    while (true) {
        const QChar* lineEnd = findLineBreak(lineStart, end);
        const QStringView line = QStringView(lineStart, lineEnd).trimmed();
        // Blank lines, the header, directives and comments keep what is pending.
        if (isExtinfLine(line)) {
            pending = titleOf(line).isEmpty() ? QStringView() : line;
        } else if (!line.isEmpty() && line[0] != u'#' && !pending.isNull()) {
            entries.append(Entry { pending, line });
            pending = QStringView();
        }
        if (lineEnd == end)
            break;
        // A CR LF pair leaves an empty line between its two breaks, skipped like any blank line.
        lineStart = lineEnd + 1;
    }
    return entries;
}

// Group titles seen so far, each held once and shared by its Category and every channel in it.
class GroupIndex {
public:
    explicit GroupIndex(QList<Category>& categories)
        : categories(categories)
    {
    }

    // The shared title string for `title`, appending its Category on first use. Playlists list
    // channels group by group, so the previous title is checked before the hash.
    const QString& use(QStringView title)
    {
        if (lastIndex >= 0 && sameText(title, lastTitle))
            return categories[lastIndex].id;
        auto it = indexByTitle.constFind(title);
        if (it == indexByTitle.cend()) {
            const QString shared = title.toString();
            categories.append(Category { shared, shared });
            // Keys view into the parsed text (or the static "Uncategorized"), alive for the call.
            it = indexByTitle.insert(title, categories.size() - 1);
        }
        lastTitle = title;
        lastIndex = it.value();
        return categories[lastIndex].id;
    }

private:
    QList<Category>& categories;
    QHash<QStringView, qsizetype> indexByTitle;
    QStringView lastTitle;
    qsizetype lastIndex = -1;
};

void appendChannel(M3uParser::Result& result, GroupIndex& groups, const Entry& entry)
{
    QStringView group = findAttr(entry.extinfLine, groupTitleAttr);
    if (group.isEmpty())
        group = uncategorizedGroup;

    MediaItem& item = result.items.emplaceBack();
    item.type = MediaType::Live;
    item.id = entry.url.toString();
    item.streamUrl = item.id;
    const QStringView title = titleOf(entry.extinfLine);
    // "Unnamed" is one shared string rather than a copy per channel.
    item.name = title.data() == unnamedTitle.data() ? unnamedTitle : title.toString();
    item.categoryId = groups.use(group);
    // The line is only borrowed for the lookup: no copy of it is made.
    item.iconUrl = extractAttr(QString::fromRawData(entry.extinfLine.data(), entry.extinfLine.size()), tvgLogoAttr);
}

} // namespace

M3uParser::Result M3uParser::parse(const QString& text)
{
    QStringView body = text;
    // A byte order mark that survived decoding is not part of the first line.
    if (body.startsWith(QChar(QChar::ByteOrderMark)))
        body = body.sliced(1);

    const QList<Entry> entries = pairEntries(body);
    Result result;
    result.items.reserve(entries.size());
    GroupIndex groups(result.categories);
    for (const Entry& entry : entries)
        appendChannel(result, groups, entry);
    return result;
}
