// Raw bytes as the answer of each Xtream action. Besides running the mapping under the
// sanitizers, it checks that the one-pass reader and the QJsonDocument mapping give the same
// records for every input.
#include "providers/xtreammapping.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Ratings compare by their bits: a string such as "nan" reads as NaN on both paths.
bool sameRating(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameEntry(const MediaItem& a, const MediaItem& b)
{
    return a.type == b.type && a.id == b.id && a.name == b.name && a.categoryId == b.categoryId
        && a.iconUrl == b.iconUrl && a.containerExtension == b.containerExtension && a.streamUrl == b.streamUrl
        && sameRating(a.rating, b.rating) && a.addedAt == b.addedAt;
}

bool sameCategory(const Category& a, const Category& b)
{
    return a.id == b.id && a.name == b.name;
}

template <typename Record, typename Same>
void requireSame(const QList<Record>& fast, const QList<Record>& reference, Same same, const char* what)
{
    bool equal = fast.size() == reference.size();
    for (qsizetype i = 0; equal && i < fast.size(); ++i)
        equal = same(fast[i], reference[i]);
    if (!equal) {
        std::fprintf(stderr, "%s: one-pass reader and document mapping differ\n", what);
        std::abort();
    }
}

void checkBody(const QByteArray& body)
{
    const QJsonDocument document = XtreamMapping::documentFromJson(body);

    requireSame(XtreamMapping::categoriesFromJson(body), XtreamMapping::categoriesFromDocument(document), sameCategory,
        "categories");
    for (const MediaType kind : { MediaType::Live, MediaType::Movie, MediaType::Series }) {
        requireSame(XtreamMapping::entriesFromJson(body, kind), XtreamMapping::entriesFromDocument(document, kind),
            sameEntry, "entries");
    }
    XtreamMapping::episodesFromJson(body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkBody(bytes);
    // The same bytes as every member an entry reads, bare and inside a string, so that the
    // readings of odd values are compared too, not only whole answers.
    const QByteArray members = "\"stream_id\":@,\"series_id\":@,\"name\":@,\"category_id\":@,\"rating\":@,"
                               "\"added\":@,\"last_modified\":@,\"container_extension\":@";
    checkBody("[{" + QByteArray(members).replace("@", bytes) + "}]");
    checkBody("[{" + QByteArray(members).replace("@", QByteArray('"' + bytes + '"')) + "}]");
    // And as the season and number of an episode in a list of seasons.
    checkBody("{\"episodes\":[[{\"season\":" + bytes + ",\"episode_num\":" + bytes + "}]]}");
    return 0;
}
