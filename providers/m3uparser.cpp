#include "m3uparser.h"

#include "providers/m3uattributes.h"
#include "providers/m3uparserchannels.h"
#include "providers/m3uparserentries.h"
#include "providers/m3utext.h"

#include <QHash>

#include <algorithm>
#include <barrier>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using M3uParserChannels::Attrs;
using M3uParserChannels::ChannelBuilder;
using M3uParserEntries::Entry;
using M3uParserEntries::EntryReader;

// Parts smaller than this are not worth a thread of their own.
constexpr qsizetype minPartBytes = qsizetype(1) << 20;
constexpr unsigned maxParts = 4;

const QByteArrayView byteOrderMark("\xef\xbb\xbf");

// Where the part after `from` begins: the first line after it that starts with #EXTINF from its
// first byte, so that the parts before and after it read as they do within the whole.
const char* partStartAfter(const char* from, const char* end)
{
    for (const char* p = from;;) {
        const char* const lineBreak = M3uText::findEither(p, end, '\n', '\r');
        if (lineBreak == end)
            return end;
        p = lineBreak + 1;
        if (M3uParserEntries::isExtinfLine(QByteArrayView(p, end)))
            return p;
    }
}

std::vector<QByteArrayView> partsOf(QByteArrayView body)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype wanted = std::min({ qsizetype(maxParts), qsizetype(cores), body.size() / minPartBytes + 1 });
    std::vector<QByteArrayView> parts;
    const char* const end = body.data() + body.size();
    const char* start = body.data();
    for (qsizetype i = 1; i < wanted && start != end; ++i) {
        const char* const next = partStartAfter(std::max(start, body.data() + body.size() * i / wanted), end);
        parts.emplace_back(start, next);
        start = next;
    }
    if (start != end || parts.empty())
        parts.emplace_back(start, end);
    return parts;
}

// The list of records, made in place by the threads that fill it, so that its pages are first
// touched on several cores: QList::resize() would make, and fault in, every record on one.
class ItemStorage {
public:
    explicit ItemStorage(qsizetype count)
        : storage(QTypedArrayData<MediaItem>::allocate(count))
        , count(count)
    {
    }

    // The place of record `i`, to be constructed there once.
    MediaItem* slot(qsizetype i) { return storage.data() + i; }

    // Once every record is constructed.
    QList<MediaItem> take()
    {
        storage.size = count;
        return QList<MediaItem>(std::move(storage));
    }

private:
    QArrayDataPointer<MediaItem> storage;
    const qsizetype count;
};

// What the second reading of one part leaves beside its records.
struct PartChannels {
    QList<Category> categories;
    std::vector<qsizetype> categoryOfItem;
    QList<M3uParser::RejectedHeader> rejectedHeaders;
};

PartChannels buildPart(QByteArrayView part, const Attrs& defaults, MediaItem* items, qsizetype count)
{
    ChannelBuilder builder(defaults);
    PartChannels built;
    built.categoryOfItem.resize(size_t(count));
    EntryReader reader(part);
    Entry entry;
    for (qsizetype i = 0; i < count; ++i) {
        MediaItem* const item = new (items + i) MediaItem();
        if (reader.next(entry))
            built.categoryOfItem[size_t(i)] = builder.build(entry, *item);
    }
    built.categories = builder.categories();
    built.rejectedHeaders = builder.takeRejectedHeaders();
    return built;
}

// Categories in first-use order over all parts, each title once: a part's title that an earlier
// part used already gives its channels the earlier string.
void mergeParts(std::vector<PartChannels>& parts, MediaItem* items, M3uParser::Result& result)
{
    QHash<QString, qsizetype> indexById;
    for (PartChannels& part : parts) {
        std::vector<qsizetype> earlier(size_t(part.categories.size()), -1);
        bool anyEarlier = false;
        for (qsizetype i = 0; i < part.categories.size(); ++i) {
            const Category& category = part.categories.at(i);
            const auto found = indexById.constFind(category.id);
            if (found != indexById.cend()) {
                earlier[size_t(i)] = found.value();
                anyEarlier = true;
                continue;
            }
            indexById.insert(category.id, result.categories.size());
            result.categories.append(category);
        }
        const qsizetype count = qsizetype(part.categoryOfItem.size());
        for (qsizetype i = 0; anyEarlier && i < count; ++i) {
            if (const qsizetype first = earlier[size_t(part.categoryOfItem[size_t(i)])]; first >= 0)
                items[i].categoryId = result.categories.at(first).id;
        }
        items += count;
        result.rejectedHeaders.append(std::move(part.rejectedHeaders));
    }
}

// The two readings of a playlist's parts, each part on a thread of its own: the first counts the
// records of every part, so that the list can be made at its final size and each part's records
// written straight into their places by the second.
class PartedReading {
public:
    explicit PartedReading(QByteArrayView body)
        : parts(partsOf(body))
        , counts(parts.size(), 0)
        , offsets(parts.size(), 0)
        , built(parts.size())
        , counted(std::ptrdiff_t(parts.size()), PlaceParts { this })
    {
    }

    M3uParser::Result read()
    {
        std::vector<std::thread> threads;
        std::vector<size_t> ownParts { 0 };
        for (size_t i = 1; i < parts.size(); ++i) {
            try {
                threads.emplace_back([this, i] { readPart(i); });
            } catch (const std::system_error&) {
                ownParts.push_back(i); // no thread to be had: read here
            }
        }
        readOwnParts(ownParts);
        for (std::thread& thread : threads)
            thread.join();
        mergeParts(built, storage->slot(0), result);
        result.items = storage->take();
        return std::move(result);
    }

private:
    void readPart(size_t part)
    {
        count(part);
        counted.arrive_and_wait();
        build(part);
    }

    // Every part must be counted before any is built.
    void readOwnParts(const std::vector<size_t>& ownParts)
    {
        for (const size_t part : ownParts) {
            count(part);
            if (part != ownParts.back())
                std::ignore = counted.arrive();
        }
        counted.arrive_and_wait();
        for (const size_t part : ownParts)
            build(part);
    }

    void count(size_t part)
    {
        EntryReader reader(parts[part]);
        Entry entry;
        while (reader.next(entry))
            ++counts[part];
        if (part == 0)
            header = reader.header();
    }

    // Between the readings, on one thread while the others wait.
    void placeParts()
    {
        defaults = M3uParserChannels::findAttrs(header);
        result.guideUrls
            = M3uAttributes::guideUrls({ defaults[M3uParserChannels::UrlTvg], defaults[M3uParserChannels::XTvgUrl] });
        for (size_t i = 1; i < parts.size(); ++i)
            offsets[i] = offsets[i - 1] + counts[i - 1];
        storage.emplace(offsets.back() + counts.back());
    }

    void build(size_t part)
    {
        built[part] = buildPart(parts[part], defaults, storage->slot(offsets[part]), counts[part]);
    }

    const std::vector<QByteArrayView> parts;
    std::vector<qsizetype> counts;
    std::vector<qsizetype> offsets;
    std::vector<PartChannels> built;
    QByteArrayView header;
    Attrs defaults {};
    std::optional<ItemStorage> storage;
    M3uParser::Result result;

    struct PlaceParts {
        PartedReading* reading;
        void operator()() noexcept { reading->placeParts(); }
    };
    std::barrier<PlaceParts> counted;
};

} // namespace

M3uParser::Result M3uParser::parse(QByteArrayView utf8)
{
    // One mark is the decoder's to skip; one that survived decoding is still not part of the
    // first line.
    for (int mark = 0; mark < 2 && utf8.startsWith(byteOrderMark); ++mark)
        utf8 = utf8.sliced(byteOrderMark.size());
    return PartedReading(utf8).read();
}

M3uParser::Result M3uParser::parse(const QString& text)
{
    QStringView body = text;
    if (body.startsWith(QChar(QChar::ByteOrderMark)))
        body = body.sliced(1);
    const QByteArray utf8 = body.toUtf8();
    return PartedReading(utf8).read();
}
