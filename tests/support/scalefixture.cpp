/*
 * Builds a large catalog in memory from a seed and hands it to a loopback server. The constructor
 * makes the category sets first, because the writers of streams, films, shows and playlist entries
 * index into them for ids, names and the region or language of an entry. One Random runs through
 * these writers in a fixed order, so adding, dropping or moving a single draw changes everything
 * generated after it. The finished texts are kept as bytes, and install() copies them into the
 * server's routes.
 */
#include "scalefixture.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QUrlQuery>

#include <functional>
#include <iterator>
#include <vector>

namespace {

using Words = std::vector<const char*>;

// xorshift32: fast, and the same sequence on every machine.
class Random {
public:
    // A state of zero would stay zero through every shift and xor, so seed 0 is replaced by 1 and
    // gives the same sequence as seed 1.
    explicit Random(quint32 seed)
        : state(seed == 0 ? 1 : seed)
    {
    }

    // Each step can be undone, so a state that isn't zero never becomes zero. From state 1 the
    // steps give 8193, 8193 and 270369, which is the first number returned.
    quint32 next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // Gives 0 to bound - 1. The bound must be positive: zero would divide by zero, and a negative
    // one would turn into a huge unsigned number.
    int below(int bound) { return int(next() % quint32(bound)); }
    // chance(8) holds for the draws 0 to 7 of 100. It takes one number from the sequence whatever
    // the outcome.
    bool chance(int percent) { return below(100) < percent; }

    // Most entries fall into the first few categories, as on real panels.
    int skewedBelow(int bound)
    {
        // The upper 24 bits give a u from 0 up to but not including 1, so the result stays below
        // the bound. Squaring pulls it towards zero: with 500 categories u = 0.5 gives 125, so
        // about half of the entries land in the first quarter.
        const double u = double(next() >> 8) / double(1 << 24);
        return int(u * u * bound);
    }

    // The list must not be empty, since below() can't take a bound of zero.
    const char* pick(const Words& words) { return words[size_t(below(int(words.size())))]; }

private:
    // Never zero, see the constructor.
    quint32 state;
};

// A country of live channels: its prefix in names and categories, its suffix of EPG ids and the
// channels it carries, in the scripts of the country.
struct Region {
    const char* code;
    const char* epgSuffix;
    Words channels;
};

// The position of a row is the group number that makeCategories() hands out and makeChannel() uses
// to choose a prefix style. Inserting or moving a row therefore changes the names of many
// categories and channels.
const std::vector<Region>& regions()
{
    static const std::vector<Region> all {
        { "UK", "uk",
            { "BBC One", "BBC Two", "ITV 1", "Channel 4", "Sky Sports Premier League", "Sky Cinema Action", "Dave" } },
        { "US", "us", { "ESPN", "CNN", "HBO", "A&E", "Fox News", "AMC", "Nickelodeon", "Discovery" } },
        { "DE", "de",
            { "Das Erste", "ZDF", "RTL", "ProSieben", "Sat.1", "Sport1", "WDR Köln", "Bayerisches Fernsehen" } },
        { "FR", "fr",
            { "TF1", "France 2", "Canal+ Cinéma", "M6", "Arte", "Télé-Québec", "RMC Découverte", "Chérie 25" } },
        { "ES", "es",
            { "La 1", "Antena 3", "Telecinco", "Cuatro", "laSexta", "Movistar Fútbol", "Canal Sur Andalucía" } },
        { "IT", "it", { "Rai 1", "Rai 2", "Canale 5", "Italia 1", "Rete 4", "La7", "Sky Sport Calcio" } },
        { "TR", "tr", { "TRT 1", "TRT Spor", "Show TV", "Kanal D", "ATV", "Star TV", "Beyaz TV", "TRT Çocuk" } },
        { "PL", "pl", { "TVP 1", "Polsat", "TVN", "Canal+ Sport", "Polsat Café", "TVP3 Łódź", "Kino Polska" } },
        { "RU", "ru", { "Первый канал", "Россия 1", "НТВ", "Матч ТВ", "Пятница", "СТС", "Культура" } },
        { "AR", "ar", { "الجزيرة", "العربية", "MBC 1", "beIN Sports", "روتانا سينما", "الشارقة" } },
        { "GR", "gr", { "ΕΡΤ1", "ΣΚΑΪ", "Alpha", "ANT1", "Star Ελλάδα" } },
        { "PT", "pt", { "RTP 1", "SIC", "TVI", "Sport TV 1", "Canal Panda" } },
        { "BR", "br", { "Globo", "SBT", "Record", "Band", "ESPN Brasil", "Canal Brasil" } },
        { "NL", "nl", { "NPO 1", "RTL 4", "SBS6", "Ziggo Sport" } },
        { "IN", "in", { "Star Plus", "Zee TV", "Sony SAB", "Colors", "आज तक", "ஸ்டார் விஜய்" } },
        { "JP", "jp", { "NHK総合", "日本テレビ", "テレビ朝日", "フジテレビ" } },
        { "CN", "cn", { "CCTV-1", "湖南卫视", "浙江卫视", "东方卫视" } },
        { "SE", "se", { "SVT1", "TV4", "Kanal 5", "Sjuan" } },
    };
    return all;
}

// With the 18 regions these 12 genres make 216 different category names before makeCategories()
// has to add a year.
const Words liveGenres { "Entertainment", "News", "Sports", "Movies", "Kids", "Music", "Documentary", "Regional",
    "Lifestyle", "24/7", "PPV Events", "Religious" };
// The suffixes bring their own leading space, as makeChannel() appends them directly to the name.
const Words qualities { "", "", " HD", " FHD", " 4K", " SD", " ᴴᴰ", " (backup)", " HEVC", " +1" };

// A language of films and shows: the prefix of its categories and a few ways its titles begin
// and end.
struct Language {
    const char* code;
    Words starts;
    Words ends;
};

// English has to stay the first row, because titleIn() takes front() for titles that keep their
// English name. As with regions(), the position of a row is the group number of its categories.
const std::vector<Language>& languages()
{
    static const std::vector<Language> all {
        { "EN",
            { "The Last", "The Silent", "Dark", "Broken", "The Hidden", "Golden", "Wild", "Frozen", "Little",
                "Midnight", "The Secret", "Crimson", "Iron", "Lonely", "Brave", "The Forgotten", "Deadly", "Beautiful",
                "Sweet", "Black", "Blue", "Burning", "Cold", "Endless", "Fallen", "Final", "Glass", "Lucky", "Perfect",
                "Rogue", "Savage", "Shadow", "Stolen", "Summer", "The Long", "True", "Twisted", "Winter", "Young",
                "Zero" },
            { "River", "Kingdom", "Empire", "Road", "Garden", "Storm", "Secret", "Promise", "Hearts", "Horizon", "City",
                "Night", "Game", "Line", "House", "Island", "Sky", "Hunter", "Witness", "Country", "Mountain", "Ocean",
                "Soldier", "Stranger", "Station", "Street", "Sun", "Valley", "Voyage", "War", "Wolf", "World",
                "Detective", "Dreams", "Escape", "Fire", "Girl", "Heist", "Light", "Mile" } },
        { "FR", { "La Cité des", "Le Secret de", "Les Enfants du", "L'Été de", "Le Dernier Métro de" },
            { "Amélie", "Paris", "la Mer", "l'Hiver", "Marseille", "Élise", "Lumière" } },
        { "DE", { "Die Stadt der", "Das Leben der", "Der Himmel über", "Im Westen", "Die Mädchen von" },
            { "Träume", "Anderen", "Berlin", "München", "Köln", "Grüße" } },
        { "ES", { "El Laberinto del", "La Casa de", "Los Ojos de", "El Secreto de", "Mar" },
            { "Fauno", "Papel", "Julia", "sus Ojos", "Adentro", "la Montaña", "Año Nuevo" } },
        { "IT", { "La Vita è", "Nuovo", "Il Divo di", "La Grande", "Perfetti" },
            { "Bella", "Cinema Paradiso", "Roma", "Bellezza", "Sconosciuti" } },
        { "TR", { "Kış", "Ahlat", "Bir Zamanlar", "Babam ve", "Çiçek" },
            { "Uykusu", "Ağacı", "Anadolu'da", "Oğlum", "Abbas", "Işık" } },
        { "PL", { "Zimna", "Boże", "Sala", "Pianista z", "Wołyń i" }, { "wojna", "Ciało", "samobójców", "Łodzi" } },
        { "RU", { "Левиафан", "Брат", "Сталкер", "Ирония", "Москва" },
            { "судьбы", "слезам не верит", "2", "и сестра" } },
        { "AR", { "ذيب", "وجدة", "كفرناحوم", "باب" }, { "الحديد", "الشمس", "البحر" } },
        { "JP", { "千と千尋の", "となりの", "君の名は", "七人の" }, { "神隠し", "トトロ", "侍", "物語" } },
        { "KR", { "기생충", "올드보이", "부산행", "살인의" }, { "추억", "아가씨", "2" } },
        { "GR", { "Ο Κυνόδοντας", "Το Βλέμμα του", "Η Αιωνιότητα και" }, { "Οδυσσέα", "μια Μέρα" } },
        { "ZH", { "卧虎", "霸王", "花样", "大红灯笼" }, { "藏龙", "别姬", "年华", "高高挂" } },
        { "PT", { "Cidade de", "Central do", "Tropa de" }, { "Deus", "Brasil", "Elite", "São Paulo" } },
    };
    return all;
}

const Words filmGenres { "Action", "Comedy", "Drama", "Horror", "Thriller", "Animation", "Documentary", "Romance",
    "Sci-Fi", "Family", "Crime", "Western", "War", "4K UHD", "Netflix", "Disney+", "Amazon Prime", "Apple TV+" };
const Words showGenres { "Drama", "Comedy", "Crime", "Reality", "Anime", "Kids", "Documentary", "Sci-Fi & Fantasy",
    "Action & Adventure", "Soap", "Mystery", "Netflix Series", "HBO Series", "Turkish Series" };
// Repeated entries weight the choice: pick() returns "mkv" three times in seven, "mp4" twice,
// "avi" and "ts" once each.
const Words containers { "mp4", "mp4", "mkv", "mkv", "mkv", "avi", "ts" };
// One sentence holds double quotes, so that the plots of shows also exercise the escaping in
// JsonObject.
const Words plotSentences { "A detective returns to the town she left twenty years ago.",
    "Nothing is what it seems when an old letter reaches the family.",
    "Un secret de famille refait surface à Marseille.",
    "Eine Reise, die alles verändert, beginnt in einem kleinen Dorf.", "Una historia de amor en tiempos difíciles.",
    "Küçük bir kasabada geçen bir aile hikâyesi.", "Два брата ищут правду о своём отце.",
    "The crew has \"one last job\" before they can go home.", "Au cœur de l'hiver, tout bascule." };
const Words people { "Kiefer Sutherland", "Mary Lynn Rajskub", "Penélope Cruz", "Jean Dujardin", "Daniel Brühl",
    "Kıvanç Tatlıtuğ", "Agata Kulesza", "Song Kang-ho", "Marion Cotillard", "Javier Bardem", "Nina Hoss", "Tomasz Kot",
    "Björn Andrésen", "Zoë Kravitz" };

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// 75 becomes "7.5" and 30 becomes "3.0". The value must not be negative, as the remainder would
// then bring a second minus sign after the point.
QByteArray decimal(int tenths)
{
    return QByteArray::number(tenths / 10) + '.' + QByteArray::number(tenths % 10);
}

// A TMDB-like poster file name.
QByteArray posterName(Random& random)
{
    // std::size() counts the closing zero byte of the literal too, hence the - 1 below, which
    // leaves 62 characters to choose from.
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The bytes start undefined, which is fine only because the loop writes all 27 of them.
    QByteArray name(27, Qt::Uninitialized);
    for (char& c : name)
        c = alphabet[random.below(int(std::size(alphabet) - 1))];
    return name;
}

// "2019" to "2026"-ish epoch seconds, as the panel's strings.
QByteArray epochText(Random& random)
{
    // The results run from 1546300800 to 1786300799, so they still fit a signed 32-bit integer.
    return number(1546300800 + qint64(random.next() % 240000000u));
}

// A JSON object written member by member; our texts hold no control characters, so quotes and
// backslashes are all that needs escaping.
class JsonObject {
public:
    // The opening brace is written here and the closing one by the destructor, so the object has
    // to go out of scope before anything else is appended to the buffer. The loops below rely on
    // this: an entry closes at the end of its iteration, ahead of the next comma or the final
    // bracket.
    explicit JsonObject(QByteArray& out)
        : out(out)
    {
        out += '{';
    }
    ~JsonObject() { out += '}'; }
    // A copy would write a second closing brace into the same buffer.
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

    void text(const char* name, const QByteArray& value)
    {
        key(name);
        appendString(out, value);
    }
    void integer(const char* name, qint64 value)
    {
        key(name);
        out += number(value);
    }
    // The value goes in as it is, so it must already be valid JSON: a number, or an array built by
    // the caller.
    void raw(const char* name, const QByteArray& json)
    {
        key(name);
        out += json;
    }

    // Working byte by byte is correct for UTF-8, since the bytes of a multi-byte character are all
    // above 127 and can't be taken for a quote or a backslash. It is static so that arrays can use
    // it without an object.
    static void appendString(QByteArray& out, QByteArrayView value)
    {
        out += '"';
        for (const char c : value) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }

private:
    // Names are not escaped, so they must be plain literals. Every member but the first is
    // preceded by a comma, which is why all writers go through here.
    void key(const char* name)
    {
        if (!first)
            out += ',';
        first = false;
        out += '"';
        out += name;
        out += "\":";
    }

    // The buffer belongs to the caller and must outlive the object, whose destructor still writes
    // to it.
    QByteArray& out;
    bool first = true;
};

// Three parallel lists: one index gives the id, name and group of the same category, so they must
// grow together.
struct CategorySet {
    QList<QByteArray> ids;
    QList<QByteArray> names;
    QList<int> groups; // the region or language of each category
};

// Names like "UK| Sports", then "UK| Sports 2025" once every pair is used, with ids numbered from
// `firstId` as panels number their categories across sections.
CategorySet makeCategories(
    int count, int firstId, int groupCount, const std::function<const char*(int)>& groupCode, const Words& genres)
{
    // The groups take turns within a genre, and the genre moves on once every group has had it.
    // With 18 regions and 12 genres, i = 18 gives "UK| News", and i = 216 starts round 1 with "UK|
    // Entertainment 2025". Round 2 begins at 432 and adds 2024, so names stay distinct.
    CategorySet set;
    for (int i = 0; i < count; ++i) {
        const int group = i % groupCount;
        const int pair = i / groupCount;
        QByteArray name = QByteArray(groupCode(group)) + "| " + genres[size_t(pair) % genres.size()];
        const int round = pair / int(genres.size());
        if (round > 0)
            name += ' ' + number(2026 - round);
        set.ids.append(number(firstId + i));
        set.names.append(name);
        set.groups.append(group);
    }
    return set;
}

// An empty set gives "[]". Nothing is drawn from Random here, so these answers depend on the
// number of categories alone and not on the seed.
QByteArray categoriesJson(const CategorySet& set)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < set.ids.size(); ++i) {
        if (i > 0)
            out += ',';
        JsonObject category(out);
        category.text("category_id", set.ids[i]);
        category.text("category_name", set.names[i]);
        category.integer("parent_id", 0);
    }
    out += ']';
    return out;
}

// Keeps the ASCII letters and digits of the channel in lower case and adds the region's suffix:
// "WDR Köln" becomes "wdrkln.de" and "Россия 1" becomes "1.ru".
QByteArray epgIdOf(const QByteArray& channel, const Region& region, int streamId)
{
    QByteArray id;
    for (const char c : channel) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            id += char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    // A name without any ASCII letter or digit would leave nothing before the dot, so "Матч ТВ"
    // with stream id 10024 becomes "ch10024.ru".
    if (id.isEmpty())
        id = "ch" + number(streamId);
    return id + '.' + region.epgSuffix;
}

struct Channel {
    QByteArray name;
    QByteArray epgId;
};

// Each region writes its prefix its own way, as the panels of different resellers do; now and
// then a category starts with a separator entry.
Channel makeChannel(Random& random, const Region& region, int regionIndex, const QByteArray& categoryName, int id)
{
    // A separator is drawn for one entry in a hundred, wherever it falls in the list. It has no
    // EPG id, but the callers still give it a stream id and the other fields of a channel.
    if (random.chance(1))
        return { "##### " + categoryName + " #####", QByteArray() };
    const QByteArray brand = random.pick(region.channels);
    QByteArray name;
    // Region 0 gives "UK: ", region 1 "US | " and region 2 "|DE| ", then the three styles repeat.
    switch (regionIndex % 3) {
    case 0:
        name = QByteArray(region.code) + ": ";
        break;
    case 1:
        name = QByteArray(region.code) + " | ";
        break;
    default:
        name = '|' + QByteArray(region.code) + "| ";
        break;
    }
    name += brand;
    if (random.chance(30))
        name += ' ' + number(1 + random.below(9));
    name += random.pick(qualities);
    // The EPG id comes from the bare brand, so "UK: BBC One 4 HD" and "UK: BBC One" share
    // "bbcone.uk", and several entries can point at one guide channel.
    return { name, epgIdOf(brand, region, id) };
}

QByteArray liveStreamsJson(Random& random, int count, const CategorySet& categories, const QByteArray& art)
{
    QByteArray out = "[";
    // An estimate of the bytes per entry that spares repeated regrowing; a wrong guess costs only
    // time or memory. The count is widened before the multiplication so that large catalogs don't
    // overflow an int.
    out.reserve(qsizetype(count) * 420);
    for (int i = 0; i < count; ++i) {
        // This one index chooses the id, name and region of the entry, which keeps its prefix in
        // line with its category. The set must not be empty when there are entries to write.
        const int category = random.skewedBelow(int(categories.ids.size()));
        const int regionIndex = categories.groups[category];
        // The ids run 10000, 10003, 10006 and so on, so a stream id is neither the row nor the
        // "num" of an entry.
        const int streamId = 10000 + i * 3;
        const Channel channel
            = makeChannel(random, regions()[size_t(regionIndex)], regionIndex, categories.names[category], streamId);
        if (i > 0)
            out += ',';
        JsonObject entry(out);
        entry.integer("num", i + 1);
        entry.text("name", channel.name);
        entry.text("stream_type", "live");
        entry.integer("stream_id", streamId);
        entry.text(
            "stream_icon", random.chance(8) ? QByteArray() : QByteArray(art + "logos/" + number(streamId) + ".png"));
        entry.text("epg_channel_id", channel.epgId);
        entry.text("added", epochText(random));
        entry.text("custom_sid", "");
        // Drawn once and used for both archive fields, so that they agree: an entry with an
        // archive gets a duration of 1 to 7, the others get 0.
        const bool archive = random.chance(20);
        entry.integer("tv_archive", archive ? 1 : 0);
        entry.text("direct_source", "");
        entry.integer("tv_archive_duration", archive ? 1 + random.below(7) : 0);
        entry.text("category_id", categories.ids[category]);
        // The ids are digits only, so the array can be put together without escaping.
        entry.raw("category_ids", "[\"" + categories.ids[category] + "\"]");
        entry.text("thumbnail", "");
    }
    out += ']';
    return out;
}

// Each tail starts with its own space or colon, since titleIn() adds none.
const Words titleTails { " Returns", " Rising", " of the North", " in Paris", ": The Beginning", " Forever",
    " Reloaded", " Chronicles", " Legacy", " 2", ": Part II", " III" };

// Half of the titles in other languages' categories keep their English name, as dubbed films do.
QByteArray titleIn(Random& random, const Language& language)
{
    // In an English category both outcomes lead to the same word lists. Both halves of a title
    // come from the same language.
    const Language& words = random.chance(50) ? languages().front() : language;
    QByteArray title = QByteArray(random.pick(words.starts)) + ' ' + random.pick(words.ends);
    if (random.chance(25))
        title += random.pick(titleTails);
    return title;
}

// The panel sends ratings mostly as strings, sometimes as the number 0 or as an empty string.
void writeRating(JsonObject& entry, Random& random)
{
    // One title in ten has no rating; the others get 30 to 95 tenths, that is "3.0" to "9.5".
    const int tenths = random.chance(10) ? 0 : 30 + random.below(66);
    // The second chance is drawn only for a missing rating, and splits these titles evenly between
    // the number 0 and an empty string.
    if (tenths == 0 && random.chance(50))
        entry.raw("rating", "0");
    else
        entry.text("rating", tenths == 0 ? QByteArray() : decimal(tenths));
    // Halved in whole tenths and rounded down, so 75 gives 3.7. It is written as a JSON number,
    // unlike the rating itself.
    entry.raw("rating_5based", decimal(tenths / 2));
}

QByteArray filmsJson(Random& random, int count, const CategorySet& categories, const QByteArray& art)
{
    QByteArray out = "[";
    out.reserve(qsizetype(count) * 460);
    for (int i = 0; i < count; ++i) {
        const int category = random.skewedBelow(int(categories.ids.size()));
        const Language& language = languages()[size_t(categories.groups[category])];
        const QByteArray title = titleIn(random, language);
        // The years run from 1950 to 2026.
        const QByteArray year = number(1950 + random.below(77));
        // Some resellers put the language in front of every title.
        const QByteArray prefix = category % 4 == 0 ? QByteArray(language.code) + " - " : QByteArray();
        if (i > 0)
            out += ',';
        JsonObject entry(out);
        entry.integer("num", i + 1);
        // The name carries the prefix and the year while "title" stays bare, as in "FR - Le Secret
        // de Paris (1987)" beside "Le Secret de Paris".
        entry.text("name", prefix + title + " (" + year + ')');
        entry.text("title", title);
        entry.text("year", year);
        entry.text("stream_type", "movie");
        entry.integer("stream_id", 200000 + i * 7);
        entry.text("stream_icon",
            random.chance(5) ? QByteArray() : QByteArray(art + "t/p/w400/" + posterName(random) + ".jpg"));
        writeRating(entry, random);
        entry.text("added", epochText(random));
        entry.text("custom_sid", "");
        entry.text("direct_source", "");
        entry.text("category_id", categories.ids[category]);
        entry.raw("category_ids", "[\"" + categories.ids[category] + "\"]");
        entry.text("container_extension", random.pick(containers));
    }
    out += ']';
    return out;
}

// Each pick is independent, so a word can occur twice in a list. There is no separator at the end,
// and a count of zero gives an empty text.
QByteArray listOf(Random& random, const Words& words, int count, const char* separator)
{
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            list += separator;
        list += random.pick(words);
    }
    return list;
}

QByteArray showsJson(Random& random, int count, const CategorySet& categories, const QByteArray& art)
{
    QByteArray out = "[";
    out.reserve(qsizetype(count) * 1100);
    for (int i = 0; i < count; ++i) {
        const int category = random.skewedBelow(int(categories.ids.size()));
        const Language& language = languages()[size_t(categories.groups[category])];
        QByteArray name = titleIn(random, language);
        const QByteArray year = number(1990 + random.below(37));
        // Only some shows have the year in their name, and for those "title" has it too, as both
        // fields are written from the same variable.
        if (random.chance(15))
            name += " (" + year + ')';
        // The month is one digit after a fixed zero and the day lies between 10 and 27, so the
        // text has its full width and is a valid date in every month, such as "2004-07-19".
        const QByteArray released = year + "-0" + number(1 + random.below(9)) + '-' + number(10 + random.below(18));
        if (i > 0)
            out += ',';
        JsonObject entry(out);
        entry.integer("num", i + 1);
        entry.text("name", name);
        entry.text("title", name);
        entry.text("year", year);
        entry.text("stream_type", "series");
        entry.integer("series_id", 900000 + i * 11);
        entry.text(
            "cover", random.chance(5) ? QByteArray() : QByteArray(art + "t/p/w400/" + posterName(random) + ".jpg"));
        entry.text("plot", listOf(random, plotSentences, 2 + random.below(3), " "));
        entry.text("cast", listOf(random, people, 4 + random.below(5), ","));
        entry.text("director", listOf(random, people, 1 + random.below(2), ","));
        entry.text("genre", listOf(random, showGenres, 1 + random.below(3), " / "));
        entry.text("release_date", released);
        // The same date under a second spelling of the key; the two have to stay equal.
        entry.text("releaseDate", released);
        entry.text("last_modified", epochText(random));
        writeRating(entry, random);
        QByteArray backdrop = "[";
        // An array of one string, built by hand: appendString() adds the quotes, and the closing
        // bracket follows when the member is written.
        JsonObject::appendString(backdrop, QByteArray(art + "t/p/w780/" + posterName(random) + ".jpg"));
        entry.raw("backdrop_path", backdrop + ']');
        // Only 11 characters are kept, but all 27 are drawn from the sequence.
        entry.text("youtube_trailer", posterName(random).left(11));
        entry.text("episode_run_time", number(20 + random.below(41)));
        entry.text("category_id", categories.ids[category]);
        entry.raw("category_ids", "[\"" + categories.ids[category] + "\"]");
    }
    out += ']';
    return out;
}

// Values are written without escaping. The channel and category tables hold no double quotes, and
// a new name with one would end its attribute early.
void appendAttribute(QByteArray& out, const char* name, const QByteArray& value)
{
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

// Writes two lines per channel, the "#EXTINF" line with its attributes and then the stream URL.
// Groups are given by name, so the category ids of the set don't appear in the playlist.
QByteArray makePlaylist(Random& random, int count, const CategorySet& groups, const QByteArray& server)
{
    QByteArray out = "#EXTM3U x-tvg-url=\"" + server + "/xmltv.php\"\n";
    out.reserve(qsizetype(count) * 330);
    for (int i = 0; i < count; ++i) {
        const int group = random.skewedBelow(int(groups.ids.size()));
        const int regionIndex = groups.groups[group];
        // Consecutive ids from 500000 on, which also name the logo and the stream file of the
        // entry.
        const int streamId = 500000 + i;
        const Channel channel
            = makeChannel(random, regions()[size_t(regionIndex)], regionIndex, groups.names[group], streamId);
        out += "#EXTINF:-1";
        if (random.chance(40))
            appendAttribute(out, "tvg-chno", number(i + 1));
        appendAttribute(out, "tvg-id", channel.epgId);
        appendAttribute(out, "tvg-name", channel.name);
        // The path repeats artPathPrefix() as a literal. The two must change together, or the
        // server would answer the playlist's logos with 404.
        appendAttribute(out, "tvg-logo",
            random.chance(10) ? QByteArray() : QByteArray(server + "/art/logos/" + number(streamId) + ".png"));
        appendAttribute(out, "group-title", groups.names[group]);
        out += ',' + channel.name + '\n';
        // User name and password in the path are the ones that loginJson() reports.
        out += server + "/live/scale/scale/" + number(streamId) + ".ts\n";
    }
    return out;
}

// The host is placed into the JSON unescaped. The adjacent raw literals join into one string
// before the host is added.
QByteArray loginJson(const QByteArray& host)
{
    return R"({"user_info":{"username":"scale","password":"scale","message":"","auth":1,"status":"Active",)"
           R"("exp_date":"1893456000","is_trial":"0","active_cons":0,"created_at":"1584243213",)"
           R"("max_connections":"2","allowed_output_formats":["m3u8","ts"]},"server_info":{"xui":true,)"
           R"("version":"1.5.12","url":")"
        + host + R"(","server_protocol":"http","timezone":"UTC"}})";
}

// One poster-sized image for every logo and poster path.
QByteArray artImage()
{
    QImage image(140, 210, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so without the fill the picture could differ from run to
    // run.
    image.fill(QColor(0x3a, 0x5f, 0x8c));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Lets makeCategories() turn a group number into a prefix without knowing which table the number
// belongs to; languageCode() does the same for films and shows.
const char* regionCode(int index)
{
    return regions()[size_t(index)].code;
}

const char* languageCode(int index)
{
    return languages()[size_t(index)].code;
}

} // namespace

ScaleFixture::ScaleFixture(const Size& size, const QUrl& server, quint32 seed)
{
    Random random(seed);
    // Without the trailing slash, paths that begin with '/' can be appended without doubling it.
    const QByteArray base = server.toString(QUrl::StripTrailingSlash).toUtf8();
    const QByteArray art = base + artPathPrefix().toUtf8();
    const int regionCount = int(regions().size());
    const int languageCount = int(languages().size());
    const int perSection = size.categoriesPerSection;

    // The first ids 1, 1001 and 2001 keep the sections apart for up to 1000 categories each. Group
    // numbers refer to regions() for live channels and to languages() for films and shows, so each
    // count must go with its own code function.
    const CategorySet live = makeCategories(perSection, 1, regionCount, regionCode, liveGenres);
    const CategorySet films = makeCategories(perSection, 1001, languageCount, languageCode, filmGenres);
    const CategorySet shows = makeCategories(perSection, 2001, languageCount, languageCode, showGenres);
    // The empty key is what install() looks up for a request without an action, so such a request
    // gets the login answer.
    answers.insert(QString(), loginJson(server.host().toUtf8()));
    answers.insert(QStringLiteral("get_live_categories"), categoriesJson(live));
    // The writers that take Random run in the order live, films, shows, playlist. A different
    // number of live channels therefore also changes the films and everything after them, even
    // with the same seed.
    answers.insert(QStringLiteral("get_live_streams"), liveStreamsJson(random, size.liveChannels, live, art));
    answers.insert(QStringLiteral("get_vod_categories"), categoriesJson(films));
    answers.insert(QStringLiteral("get_vod_streams"), filmsJson(random, size.films, films, art));
    answers.insert(QStringLiteral("get_series_categories"), categoriesJson(shows));
    answers.insert(QStringLiteral("get_series"), showsJson(random, size.shows, shows, art));

    // Built with the same arguments as the live categories, so the playlist's groups have the same
    // names as these.
    const CategorySet groups = makeCategories(perSection, 1, regionCount, regionCode, liveGenres);
    playlistText = makePlaylist(random, size.playlistChannels, groups, base);
}

QByteArray ScaleFixture::answer(const QString& action) const
{
    return answers.value(action, QByteArray("[]"));
}

QByteArray ScaleFixture::playlist() const
{
    return playlistText;
}

QString ScaleFixture::apiPath()
{
    return QStringLiteral("/player_api.php");
}

QString ScaleFixture::playlistPath()
{
    return QStringLiteral("/scale.m3u");
}

QString ScaleFixture::artPathPrefix()
{
    return QStringLiteral("/art/");
}

// The handlers hold their own copies of the texts and the image, so the server can go on answering
// after the fixture is gone. The copies are cheap, as Qt's containers share their data until one
// is changed.
void ScaleFixture::install(LoopbackServer& server) const
{
    // A local copy for the lambda to capture; capturing the member directly would capture `this`
    // and tie the handler to the fixture's lifetime.
    const QHash<QString, QByteArray> api = answers;
    server.route(apiPath(), [api](const LoopbackServer::Request& request) {
        // Decoded fully, so that an action with percent escapes still matches its plain key.
        const QString action = QUrlQuery(request.url).queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
        return LoopbackServer::json(api.value(action, QByteArray("[]")));
    });

    LoopbackServer::Response playlist;
    playlist.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "audio/x-mpegurl"));
    playlist.body = playlistText;
    server.route(playlistPath(), playlist);

    LoopbackServer::Response image;
    image.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "image/png"));
    image.body = artImage();
    // The picture is encoded once, and each art path gets that same response. The playlist's
    // stream URLs don't start with the art prefix, so playing one ends in the 404 below.
    server.setFallback([image](const LoopbackServer::Request& request) {
        if (request.url.path().startsWith(artPathPrefix()))
            return image;
        LoopbackServer::Response missing;
        missing.status = 404;
        return missing;
    });
}
